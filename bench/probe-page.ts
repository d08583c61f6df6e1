// A benchmark page in the real window: the probe host (the product's host and
// WebKitGTK window) serves a built page folder on the application's scheme, and a
// script in that page calls the page's benchmark object on the driver's behalf
// through a call channel (bench/call-channel.ts). Needs an X display (Xvfb).
import { join } from 'node:path'
import { startCallChannel } from './call-channel.ts'
import { startProbe, type BenchProbe } from './window/probe.mjs'

export interface WindowPage {
  /** Calls `window[global][name](...args)` in the window; answers what it resolves to. */
  call<T = unknown>(name: string, ...args: unknown[]): Promise<T>
  /** Closes the window; answers the host's exit code. */
  close(): Promise<number | null>
}

export interface WindowPageOptions {
  /** The built page folder (index.html at its root). */
  dir: string
  /** The name of the page's benchmark object on `window`. */
  global: string
  /** Variables for the host and the programs it runs, over the driver's own. */
  env?: NodeJS.ProcessEnv
  /** The host's configuration home (XDG_CONFIG_HOME); default a new folder. */
  configHome?: string
  /** How long the page may take to define its object (default 60 s). */
  readyMs?: number
  /** How long one call may take before the window is given up (default 10 min). */
  callMs?: number
}

export async function openWindowPage(options: WindowPageOptions): Promise<WindowPage> {
  const probePath = join(process.env.TAVRIN_BUILD ?? join(process.cwd(), 'build/cmake'), 'host/tavrindesk-probe')
  // A window that stops answering (a frozen main loop ignores SIGTERM) is killed.
  let probe: BenchProbe | undefined
  const channel = await startCallChannel({
    global: options.global,
    readyMs: options.readyMs,
    callMs: options.callMs,
    onStuck: () => probe?.child.kill('SIGKILL'),
    context: () => probe?.stderr() ?? '',
  })

  const host = (probe = startProbe(probePath, channel.pageScript, {
    env: { ...process.env, ...options.env },
    args: ['--page-dir', options.dir],
    configHome: options.configHome,
  }))
  let failed: Error | undefined
  const exit = host.exited.then(({ code }) => {
    channel.close()
    failed = new Error(`the window ended (${code}) before the benchmark did: ${host.stderr()}`)
    channel.fail(failed)
    return code
  })
  const endedEarly = exit.then(() => Promise.reject(failed))
  endedEarly.catch(() => {}) // later ends reach the calls
  await Promise.race([channel.ready, endedEarly])

  return {
    call: channel.call,
    async close() {
      channel.stop()
      const timer = setTimeout(() => host.child.kill('SIGTERM'), 30_000)
      const code = await exit
      clearTimeout(timer)
      await host.stop() // removes its script folder
      return code
    },
  }
}

/** The same calls on a page in Chromium (through Playwright), for the secondary figures. */
export function chromiumCalls(page: import('playwright-core').Page, global: string): WindowPage['call'] {
  return <T>(name: string, ...args: unknown[]) =>
    page.evaluate(
      ([g, n, a]) => (window as unknown as Record<string, Record<string, (...x: unknown[]) => unknown>>)[g][n](...a),
      [global, name, args] as const,
    ) as Promise<T>
}
