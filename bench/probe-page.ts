// A benchmark page in the real window: the probe host (the product's host and
// WebKitGTK window) serves a built page folder on the application's scheme, and a
// script in that page calls the page's benchmark object on the driver's behalf. The
// driver and the page talk through a loopback HTTP endpoint: the page asks it for
// the next call and brings the previous answer. Needs an X display (Xvfb).
import { spawn } from 'node:child_process'
import { mkdtempSync, writeFileSync } from 'node:fs'
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { createInterface } from 'node:readline'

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

interface Call {
  name: string
  args: unknown[]
  resolve(value: unknown): void
  reject(error: Error): void
}

// Runs in the page: asks for calls until told to stop, then closes the window.
const pageScript = (control: string, global: string, readyMs: number) => `(function () {
  if (location.protocol !== 'tavrin:') return
  const control = ${JSON.stringify(control)}
  const say = (path, body) => fetch(control + path, { method: 'POST', body: JSON.stringify(body) })
  const text = (e) => String((e && (e.stack || e.message)) || e)
  addEventListener('error', (e) => say('/page-error', { error: text(e.error || e.message) }))
  addEventListener('unhandledrejection', (e) => say('/page-error', { error: text(e.reason) }))
  addEventListener('load', async () => {
    const deadline = Date.now() + ${readyMs}
    while (window[${JSON.stringify(global)}] === undefined) {
      if (Date.now() > deadline) return say('/page-error', { error: 'the page defined no ${global}' })
      await new Promise((r) => setTimeout(r, 20))
    }
    const bench = window[${JSON.stringify(global)}]
    let answer = { ready: true }
    for (;;) {
      const call = await (await say('/next', answer)).json()
      if (call.stop) break
      try {
        answer = { value: await bench[call.name](...call.args) }
      } catch (e) {
        answer = { error: text(e) }
      }
    }
    await window.__TAVRIN_BRIDGE__.invoke('plugin:window|close', { label: 'main' })
  })
})();
`

const readBody = (req: IncomingMessage) =>
  new Promise<string>((resolve, reject) => {
    let body = ''
    req.setEncoding('utf8')
    req.on('data', (d: string) => (body += d))
    req.on('end', () => resolve(body))
    req.on('error', reject)
  })

export async function openWindowPage(options: WindowPageOptions): Promise<WindowPage> {
  const probe = join(process.env.TAVRIN_BUILD ?? join(process.cwd(), 'build/cmake'), 'host/tavrindesk-probe')
  const callMs = options.callMs ?? 600_000
  const queue: Call[] = []
  let current: Call | undefined
  let waiting: ServerResponse | undefined
  let stopping = false
  let failed: Error | undefined
  let readyResolve!: () => void
  const ready = new Promise<void>((r) => (readyResolve = r))

  const fail = (error: Error) => {
    failed ??= error
    current?.reject(error)
    current = undefined
    queue.splice(0).forEach((c) => c.reject(error))
  }
  const answerPage = () => {
    if (!waiting) return
    if (stopping && !current && queue.length === 0) {
      waiting.end(JSON.stringify({ stop: true }))
      waiting = undefined
      return
    }
    if (current || queue.length === 0) return
    current = queue.shift()!
    waiting.end(JSON.stringify({ name: current.name, args: current.args }))
    waiting = undefined
  }
  const server = createServer(async (req, res) => {
    res.setHeader('Access-Control-Allow-Origin', '*')
    if (req.method === 'OPTIONS') return void res.writeHead(204, { 'Access-Control-Allow-Headers': '*' }).end()
    const body = await readBody(req)
    const message = body ? (JSON.parse(body) as { ready?: boolean; value?: unknown; error?: string }) : {}
    if (req.url === '/page-error') {
      console.error(`window page error: ${message.error}`)
      res.end()
      return
    }
    if (req.url !== '/next') return void res.writeHead(404).end()
    if (message.ready) readyResolve()
    else if (current) {
      const done = current
      current = undefined
      if (message.error !== undefined) done.reject(new Error(`${done.name} in the window: ${message.error}`))
      else done.resolve(message.value)
    }
    res.setHeader('Content-Type', 'application/json')
    waiting = res
    answerPage()
  })
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
  const control = `http://127.0.0.1:${(server.address() as { port: number }).port}`

  const dir = mkdtempSync(join(tmpdir(), 'tavrin-bench-window-'))
  const script = join(dir, 'bench.js')
  writeFileSync(script, pageScript(control, options.global, options.readyMs ?? 60_000))
  const child = spawn(probe, ['--page-dir', options.dir, '--script', script], {
    env: { ...process.env, ...options.env, XDG_CONFIG_HOME: options.configHome ?? dir },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  let stderr = ''
  child.stderr!.on('data', (d) => (stderr = (stderr + d).slice(-4000)))
  createInterface({ input: child.stdout! }).on('line', () => {})
  const exit = new Promise<number | null>((resolve) =>
    child.once('exit', (code) => {
      server.close()
      fail(new Error(`the window ended (${code}) before the benchmark did: ${stderr}`))
      resolve(code)
    }),
  )
  const endedEarly = exit.then(() => Promise.reject(failed))
  endedEarly.catch(() => {}) // later ends reach the calls
  await Promise.race([ready, endedEarly])

  return {
    call<T>(name: string, ...args: unknown[]) {
      if (failed) return Promise.reject(failed)
      return new Promise<T>((resolve, reject) => {
        // A window that stops answering (a frozen main loop ignores SIGTERM) is killed.
        const timer = setTimeout(() => {
          fail(new Error(`${name} took over ${callMs} ms in the window: ${stderr}`))
          child.kill('SIGKILL')
        }, callMs)
        const settle = <A>(f: (a: A) => void) => (a: A) => {
          clearTimeout(timer)
          f(a)
        }
        queue.push({ name, args, resolve: settle(resolve as (v: unknown) => void), reject: settle(reject) })
        answerPage()
      })
    },
    async close() {
      stopping = true
      answerPage()
      const timer = setTimeout(() => child.kill('SIGTERM'), 30_000)
      const code = await exit
      clearTimeout(timer)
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
