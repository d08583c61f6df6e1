// Types of probe.mjs for the TypeScript benchmarks that start the probe host through it.
import type { ChildProcess } from 'node:child_process'

export interface ProbeEvent {
  event: string
  at: number
  [field: string]: unknown
}

export interface BenchProbe {
  child: ChildProcess
  started: number
  next(name: string, timeoutMs?: number): Promise<ProbeEvent>
  report(key: string, timeoutMs?: number): Promise<Record<string, unknown> & { at: number }>
  stop(): Promise<{ code: number | null; signal: NodeJS.Signals | null }>
}

export function startProbe(probe: string, pageScript: string, options?: { env?: NodeJS.ProcessEnv }): BenchProbe
export function descendants(root: number): { pid: number; comm: string; ppid: number; ticks: number }[]
export function webProcess(root: number): number
export function cpuMs(pid: number): number
