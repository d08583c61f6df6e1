// Everything the transport needs from its surroundings, in one injectable record,
// so tests can replace the clock, the timers and the diagnostic console.

export type TimerHandle = unknown

export interface DiagnosticConsole {
  log(...args: unknown[]): void
  warn(...args: unknown[]): void
  error(...args: unknown[]): void
}

export interface LinkEnv {
  /** Milliseconds since the Unix epoch. */
  now(): number
  setTimeout(fn: () => void, ms: number): TimerHandle
  clearTimeout(handle: TimerHandle): void
  console: DiagnosticConsole
  /** A buffer for one received frame; the read loop fills every byte before use. */
  allocBytes(size: number): Uint8Array
}

export const defaultEnv: LinkEnv = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof globalThis.setTimeout>),
  console: globalThis.console,
  allocBytes: (size) => new Uint8Array(size),
}

export function sleep(env: LinkEnv, ms: number): Promise<void> {
  return new Promise((resolve) => env.setTimeout(resolve, ms))
}
