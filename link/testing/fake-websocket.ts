import type { LinkEnv } from '../env.ts'
import type { WebSocketLike } from '../ws-conn.ts'

type Listener = (event: unknown) => void

/** A WebSocket stand-in: records what is sent and lets a test deliver events. */
export class FakeWebSocket implements WebSocketLike {
  readyState = 0
  url = 'ws://127.0.0.1:19010/wsApp'
  binaryType = 'blob'
  /** Copies of every sent message, in order. */
  sent: Uint8Array[] = []
  closeCalls = 0
  /** What `bufferedAmount` answers; a function lets a test change it per call. */
  buffered: () => number = () => 0
  failSend: Error | null = null
  onmessage: ((event: { data: unknown }) => void) | null = null
  private listeners: Record<string, Listener[]> = {}

  constructor(readyState = 0) {
    this.readyState = readyState
  }

  get bufferedAmount(): number {
    return this.buffered()
  }

  send(data: Uint8Array): void {
    if (this.failSend) throw this.failSend
    this.sent.push(data.slice())
  }

  close(): void {
    this.closeCalls++
    this.readyState = 2
  }

  addEventListener(type: string, listener: Listener): void {
    ;(this.listeners[type] ??= []).push(listener)
  }

  emit(type: 'open' | 'close' | 'error', event: unknown = { type }): void {
    if (type === 'open') this.readyState = 1
    if (type === 'close') this.readyState = 3
    for (const listener of this.listeners[type] ?? []) listener(event)
  }

  receive(data: unknown): void {
    this.onmessage?.({ data })
  }

  /** Everything sent so far as one byte string. */
  sentBytes(): Uint8Array {
    const out = new Uint8Array(this.sent.reduce((n, m) => n + m.length, 0))
    let at = 0
    for (const m of this.sent) {
      out.set(m, at)
      at += m.length
    }
    return out
  }
}

export interface ConsoleLine {
  level: 'log' | 'warn' | 'error'
  args: unknown[]
}

/** An environment over the global (possibly faked) timers with a recording console. */
export function recordingEnv(): { env: LinkEnv; lines: ConsoleLine[]; texts: (level?: ConsoleLine['level']) => string[] } {
  const lines: ConsoleLine[] = []
  const record = (level: ConsoleLine['level']) => (...args: unknown[]) => lines.push({ level, args })
  const env: LinkEnv = {
    now: () => Date.now(),
    setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
    clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
    console: { log: record('log'), warn: record('warn'), error: record('error') },
    allocBytes: (size) => new Uint8Array(size),
  }
  const texts = (level?: ConsoleLine['level']) =>
    lines.filter((l) => !level || l.level === level).map((l) => l.args.map(describe).join(' '))
  return { env, lines, texts }
}

function describe(value: unknown): string {
  if (value instanceof Error) return value.message
  if (typeof value === 'string') return value
  try {
    return JSON.stringify(value) ?? String(value)
  } catch {
    return String(value)
  }
}

export function hex(text: string): Uint8Array {
  const clean = text.replace(/\s+/g, '')
  const out = new Uint8Array(clean.length / 2)
  for (let i = 0; i < out.length; i++) out[i] = parseInt(clean.slice(i * 2, i * 2 + 2), 16)
  return out
}

export function concat(...parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0))
  let at = 0
  for (const p of parts) {
    out.set(p, at)
    at += p.length
  }
  return out
}
