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
