// What the SDK needs from its surroundings: a clock, timers, randomness and the
// diagnostic console. Tests hand in their own so slow paths run in milliseconds.

import type { DiagnosticConsole } from '../link/env.ts'

export type Diagnostics = DiagnosticConsole

export interface SdkRuntime {
  now(): number
  sleep(ms: number): Promise<void>
  random(): number
  diag: Diagnostics
}

export const defaultRuntime: SdkRuntime = {
  now: () => Date.now(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  random: () => Math.random(),
  diag: console,
}

export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message
  if (typeof err === 'string') return err
  try {
    // undefined, functions and symbols have no JSON text
    const json = JSON.stringify(err)
    if (json !== undefined) return json
  } catch {
    // cycles and BigInt: the plain text below
  }
  try {
    return String(err)
  } catch {
    return Object.prototype.toString.call(err)
  }
}
