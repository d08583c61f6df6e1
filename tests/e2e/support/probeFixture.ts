import { afterEach } from 'vitest'
import { PAGE_PRELUDE } from './pagePrelude'
import { startProbe, type Probe, type ProbeEvent } from './probe'
import { failOnSanitizerReport } from './sanitizer'
import { XWindow } from './wmDisplay'

// One real window per test: started with the page prelude before the test's script,
// its reports awaited, its window photographed, and killed by pid at teardown. In a
// sanitized build a report on its stderr fails `stop()`, `exited()` or the teardown,
// whichever sees the probe ended first.

export interface ProbeStart {
  env?: NodeJS.ProcessEnv
  /** Arguments before the script's (e.g. `--page-dir DIR`). */
  args?: string[]
}

export interface ProbeFixture {
  /** Starts the probe host with `PAGE_PRELUDE` and then `script` in its page. */
  start(script: string, options?: ProbeStart): Probe
  /** The running probe; throws when none was started. */
  readonly probe: Probe
  /** The data of the page's next report; a report carrying `error` fails with it. */
  report<T = Record<string, any>>(timeoutMs?: number): Promise<T>
  /** A PNG of the probe's window into `file` (waits for the window to be mapped). */
  screenshot(file: string): Promise<string>
  /** The probe's window on its display. */
  window(timeoutMs?: number): Promise<XWindow>
  /** The probe's next event named `event` (e.g. "loaded", "exit"). */
  next(event: string, timeoutMs?: number): Promise<ProbeEvent>
  /** Ends the probe with SIGTERM and answers its exit code; fails on a sanitizer report. */
  stop(): Promise<number | null>
  /** Answers the exit code once the probe has ended by itself; fails on a sanitizer report. */
  exited(): Promise<number | null>
}

/** A fixture whose probe is killed after each test (or after all, with `teardown = afterAll`). */
export function probeFixture(teardown: (fn: () => Promise<void>) => void = afterEach): ProbeFixture {
  type Running = { probe: Probe; env: NodeJS.ProcessEnv; window?: XWindow; reportChecked?: boolean }
  let current: Running | undefined
  // Earlier probes of the same test (or file), ended before the next start.
  let replaced: Running[] = []
  const running = () => {
    if (!current) throw new Error('no probe started')
    return current
  }
  // The exit code once the probe has ended; its stderr is looked at once per probe.
  const ended = async (c: Running) => {
    const { code, stderr } = await c.probe.exit
    if (!c.reportChecked) {
      c.reportChecked = true
      failOnSanitizerReport(`the probe (pid ${c.probe.process.pid}, exit ${code})`, stderr)
    }
    return code
  }
  teardown(async () => {
    const done = [...replaced, ...(current ? [current] : [])]
    current = undefined
    replaced = []
    for (const { probe } of done) {
      if (probe.process.exitCode === null && probe.process.signalCode === null) process.kill(probe.process.pid!, 'SIGKILL')
    }
    for (const c of done) await ended(c)
  })
  const fixture: ProbeFixture = {
    start(script, { env = process.env, args = [] } = {}) {
      if (current && current.probe.process.exitCode === null) throw new Error('a probe is still running')
      if (current) replaced.push(current)
      current = { probe: startProbe(`${PAGE_PRELUDE}\n${script}`, env, args), env }
      return current.probe
    },
    get probe() {
      return running().probe
    },
    async report<T>(timeoutMs = 60_000) {
      const { data } = (await running().probe.next('report', timeoutMs)) as unknown as { data: T & { error?: unknown } }
      if (data && typeof data === 'object' && 'error' in data && data.error !== undefined) throw new Error(`the page failed: ${String(data.error)}`)
      return data
    },
    async window(timeoutMs = 30_000) {
      const c = running()
      c.window ??= await XWindow.of(c.probe.process.pid!, c.env, timeoutMs)
      return c.window
    },
    async screenshot(file) {
      return (await fixture.window()).screenshot(file)
    },
    next(event, timeoutMs) {
      return running().probe.next(event, timeoutMs)
    },
    async exited() {
      return ended(running())
    },
    async stop() {
      const c = running()
      if (c.probe.process.exitCode === null) process.kill(c.probe.process.pid!, 'SIGTERM')
      return ended(c)
    },
  }
  return fixture
}
