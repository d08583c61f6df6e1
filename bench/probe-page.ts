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
  /** How long the page may take to load and define its object (default 60 s each). */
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
  // The host's start and the page's load, then the page's own wait for its object.
  const readyMs = 2 * (options.readyMs ?? 60_000)
  let readyTimer: ReturnType<typeof setTimeout> | undefined
  const notReady = new Promise<never>((_, reject) => {
    readyTimer = setTimeout(() => {
      host.child.kill('SIGKILL')
      reject(new Error(`the window's page asked for no call within ${readyMs} ms (${options.dir}): ${host.stderr()}`))
    }, readyMs)
  })
  try {
    await Promise.race([channel.ready, endedEarly, notReady])
  } finally {
    clearTimeout(readyTimer)
  }

  return {
    call: channel.call,
    async close() {
      channel.stop()
      const timer = setTimeout(() => {
        console.error(`the window (${options.dir}) did not end within 30 s of its channel's stop; ending it: ${host.stderr()}`)
        host.child.kill('SIGTERM')
      }, 30_000)
      const code = await exit
      clearTimeout(timer)
      await host.stop() // removes its script folder
      return code
    },
  }
}

/**
 * The same calls on a page in Chromium (through Playwright), for the secondary figures;
 * a call still running after `callMs` (default 10 min) fails, naming itself.
 */
export function chromiumCalls(page: import('playwright-core').Page, global: string, callMs = 600_000): WindowPage['call'] {
  return async <T>(name: string, ...args: unknown[]) => {
    let timer: ReturnType<typeof setTimeout> | undefined
    const late = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error(`${global}.${name} took over ${callMs} ms in Chromium`)), callMs)
    })
    const answer = page.evaluate(
      ([g, n, a]) => (window as unknown as Record<string, Record<string, (...x: unknown[]) => unknown>>)[g][n](...a),
      [global, name, args] as const,
    ) as Promise<T>
    answer.catch(() => {}) // a late failure after the deadline has been reported
    try {
      return await Promise.race([answer, late])
    } finally {
      clearTimeout(timer)
    }
  }
}
