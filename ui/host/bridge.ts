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
  EventChannel: new (onmessage?: (message: unknown) => void, onlost?: LostHandler) => EventChannel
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

/** Told, in its turn, of a channel message the page could not fetch from the host: its index and why. */
export type LostHandler = (index: number, reason: string) => void

/** A stream of host messages (a spawned program's events), handed over in the host's order, each once. */
export interface EventChannel<T = unknown> {
  readonly id: number
  onmessage: (message: T) => void
  /** Null: a lost message only goes to the console. */
  onlost: LostHandler | null
  /** How the channel travels inside command arguments: "__CHANNEL__:" + id. */
  toJSON(): string
}

/** Opens a channel through the bridge's own channel type. */
export function createChannel<T = unknown>(onmessage: (message: T) => void = () => {}, onlost?: LostHandler): EventChannel<T> {
  return new (hostBridge().EventChannel)(onmessage as (message: unknown) => void, onlost) as EventChannel<T>
}
