// The page's one road to the host: the bridge object that the host's page
// scripts install before any of our code runs.

export type InvokeArgs = Record<string, unknown> | ArrayBuffer | ArrayBufferView | number[]

export interface InvokeOptions {
  headers?: Record<string, string>
}

/** What the host's page scripts publish on the page's global object. */
export interface HostBridge {
  invoke(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown>
  transformCallback(callback: (data: unknown) => void, once?: boolean): number
  unregisterCallback(id: number): void
  metadata: { currentWindow: { label: string }; currentWebview: { label: string } }
}

/** Name of the bridge object on the page's global object. */
export const BRIDGE_GLOBAL = '__TAVRIN_BRIDGE__'

export function hostBridge(): HostBridge {
  const bridge = (globalThis as Record<string, unknown>)[BRIDGE_GLOBAL] as HostBridge | undefined
  if (!bridge) throw new Error('宿主桥接不可用：页面不在 Tavrin 宿主中运行')
  return bridge
}

/** Sends one command; the promise fails with the host's error text. */
export function invoke<T = unknown>(cmd: string, args: InvokeArgs = {}, options?: InvokeOptions): Promise<T> {
  try {
    return hostBridge().invoke(cmd, args, options) as Promise<T>
  } catch (e) {
    return Promise.reject(e)
  }
}

/** A failure as the text shown to the user: host errors are texts already. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message
  if (typeof error === 'string') return error
  try {
    return JSON.stringify(error) ?? String(error)
  } catch {
    return String(error)
  }
}

interface ChannelMessage<T> {
  message?: T
  index: number
  end?: boolean
}

/**
 * A stream of messages from the host (a spawned program's events). The host
 * numbers its messages; they are handed to `onmessage` in that order, each once,
 * and the callback is dropped after the end marker.
 */
export class Channel<T = unknown> {
  readonly id: number
  onmessage: (message: T) => void = () => {}
  #next = 0
  #early = new Map<number, T>()
  #endIndex: number | undefined

  constructor(bridge: HostBridge = hostBridge()) {
    this.id = bridge.transformCallback((raw) => this.#receive(raw as ChannelMessage<T>, bridge))
  }

  #receive(raw: ChannelMessage<T>, bridge: HostBridge): void {
    if (raw.end) {
      this.#endIndex = raw.index
    } else if (raw.index === this.#next) {
      this.#deliver(raw.message as T)
      while (this.#early.has(this.#next)) {
        const message = this.#early.get(this.#next) as T
        this.#early.delete(this.#next)
        this.#deliver(message)
      }
    } else {
      this.#early.set(raw.index, raw.message as T)
    }
    if (this.#endIndex !== undefined && this.#next === this.#endIndex) bridge.unregisterCallback(this.id)
  }

  #deliver(message: T): void {
    this.#next += 1
    this.onmessage(message)
  }

  /** How a channel travels inside command arguments. */
  toJSON(): string {
    return `__CHANNEL__:${this.id}`
  }
}
