// Test stand-ins: a link endpoint that records what the SDK sends and answers
// from a script, and a runtime with a hand-driven clock.
import type { LinkEndpoint } from '../link.ts'
import type { SdkRuntime } from '../runtime.ts'
import { WsConn } from '../../link/ws-conn.ts'
import { FakeWebSocket } from '../../link/testing/fake-websocket.ts'

export type Sent =
  | { kind: 'fun'; app: string; fun: string; json: string; timeout: number | undefined }
  | { kind: 'byte'; type: number; hex: string; timeout: number | undefined }
  | { kind: 'call'; type: number; callId: number; text: string }

export type Answer = (app: string, fun: string, data: any) => unknown

export const hex = (bytes: Uint8Array) => [...bytes].map((b) => b.toString(16).padStart(2, '0').toUpperCase()).join(' ')

export class FakeLink implements LinkEndpoint {
  sent: Sent[] = []
  onData: (callId: number, text: string) => void = () => {}
  onByte: (type: number, bytes: Uint8Array) => void = () => {}
  /** Text requests: the reply data, or a thrown value / rejected promise as the failure. */
  answer: Answer = () => undefined
  /** Binary requests: the reply bytes, or a failure. */
  answerByte: (type: number, bytes: Uint8Array) => unknown = () => new Uint8Array(0)

  readonly conn = new WsConn(new FakeWebSocket(1))

  constructor(readonly name = 'link') {}

  sendFun(app: string, fun: string, data: unknown, timeout?: number): Promise<unknown> {
    this.sent.push({ kind: 'fun', app, fun, json: JSON.stringify({ app, fun, data }), timeout })
    try {
      return Promise.resolve(this.answer(app, fun, data))
    } catch (err) {
      return Promise.reject(err)
    }
  }
  sendByte(type: number, bytes: Uint8Array, timeout?: number): Promise<any> {
    this.sent.push({ kind: 'byte', type, hex: hex(Uint8Array.of(type, ...bytes)), timeout })
    if (timeout !== undefined && timeout < 1) return Promise.resolve(undefined)
    try {
      return Promise.resolve(this.answerByte(type, bytes))
    } catch (err) {
      return Promise.reject(err)
    }
  }
  sendCall(type: number, callId: number, bytes: Uint8Array): void {
    this.sent.push({ kind: 'call', type, callId, text: new TextDecoder().decode(bytes) })
  }
  setOnDataFun(fn: (callId: number, text: string) => void) { this.onData = fn }
  setOnByteFun(fn: (type: number, bytes: Uint8Array) => void) { this.onByte = fn }

  /** The phone sends a text request. */
  request(callId: number, app: string, fun: string, data: unknown = {}) {
    this.onData(callId, JSON.stringify({ app, fun, data }))
  }
  funs() {
    return this.sent.filter((s) => s.kind === 'fun').map((s) => (s as { fun: string }).fun)
  }
}

export interface FakeRuntime extends SdkRuntime {
  clock: number
  lines: { level: string; args: unknown[] }[]
  slept: number[]
  text(): string
}

export function fakeRuntime(random = 0): FakeRuntime {
  const rt: FakeRuntime = {
    clock: 1_000_000,
    lines: [],
    slept: [],
    now: () => rt.clock,
    sleep: async (ms) => {
      rt.slept.push(ms)
    },
    random: () => random,
    diag: {
      log: (...args) => rt.lines.push({ level: 'log', args }),
      warn: (...args) => rt.lines.push({ level: 'warn', args }),
      error: (...args) => rt.lines.push({ level: 'error', args }),
    },
    text: () => rt.lines.map((l) => l.level + ' ' + l.args.map(String).join(' ')).join('\n'),
  }
  return rt
}

/** Lets queued promise callbacks run. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0))
