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
  /** Settles once the process has ended and its output has been read. */
  exited: Promise<{ code: number | null; signal: NodeJS.Signals | null }>
  /** The last 4,000 characters the host wrote on standard error. */
  stderr(): string
  next(name: string, timeoutMs?: number): Promise<ProbeEvent>
  report(key: string, timeoutMs?: number): Promise<Record<string, unknown> & { at: number }>
  stop(): Promise<{ code: number | null; signal: NodeJS.Signals | null }>
}

export interface StartProbeOptions {
  env?: NodeJS.ProcessEnv
  /** Arguments before the script's, e.g. `--page-dir DIR`. */
  args?: string[]
  /** The host's XDG_CONFIG_HOME; default a new folder. */
  configHome?: string
}

export function startProbe(probe: string, pageScript: string, options?: StartProbeOptions): BenchProbe
export function descendants(root: number): { pid: number; comm: string; ppid: number; ticks: number }[]
export function webProcess(root: number): number
export function cpuMs(pid: number): number
