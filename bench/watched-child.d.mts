// Types of watched-child.mjs for the TypeScript that uses it.
import type { ChildProcess, SpawnOptions } from 'node:child_process'

export type End = { code: number | null; signal: NodeJS.Signals | null; error?: undefined } | { error: Error }

export interface WatchedChild {
  child: ChildProcess
  until(what: () => string, done: () => boolean, timeoutMs: number): Promise<void>
  stop(): Promise<End>
}

export function endText(end: End): string
export function startWatched(command: string, args: string[], options: SpawnOptions, onLine?: (line: string, atMs: number) => void): WatchedChild
