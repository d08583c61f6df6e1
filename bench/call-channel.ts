// Calls from a benchmark driver into a page that polls for them: a loopback HTTP
// endpoint where the page asks for the next call and brings the previous answer, and
// the page-side loop that does so. Used for pages in the real window, where the driver
// has no other way in.
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http'

export interface CallChannel {
  /** The page side: once `window[global]` is defined it runs calls until told to stop. */
  readonly pageScript: string
  /** Resolves when the page has asked for its first call. */
  readonly ready: Promise<void>
  /** Calls `window[global][name](...args)` in the page; answers what it resolves to. */
  call<T = unknown>(name: string, ...args: unknown[]): Promise<T>
  /** The same with its own deadline instead of the channel's. */
  callWithin<T = unknown>(timeoutMs: number, name: string, ...args: unknown[]): Promise<T>
  /** Fails the call under way and every queued and later one. */
  fail(error: Error): void
  /** Tells the page to stop once the queue is empty (it then closes its window). */
  stop(): void
  close(): void
}

export interface CallChannelOptions {
  /** The name of the page's benchmark object on `window`. */
  global: string
  /** How long the page may take to define its object (default 60 s). */
  readyMs?: number
  /** How long one call may take (default 10 min); past it the channel fails and `onStuck` runs. */
  callMs?: number
  onStuck?: (error: Error) => void
  /** Said after a stuck call's message (e.g. the window's last standard error). */
  context?: () => string
}

interface Call {
  name: string
  args: unknown[]
  resolve(value: unknown): void
  reject(error: Error): void
}

// Runs in the page: asks for calls until told to stop, then closes the window.
const pageSide = (control: string, global: string, readyMs: number) => `
  const control = ${JSON.stringify(control)}
  const say = (path, body) => fetch(control + path, { method: 'POST', body: JSON.stringify(body) })
  // JavaScriptCore's stack holds only the frames, V8's starts with the message.
  const text = (e) => {
    if (!e || !e.message) return String(e)
    return e.stack && e.stack.includes(e.message) ? e.stack : e.message + (e.stack ? '\\n' + e.stack : '')
  }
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
`

const readBody = (req: IncomingMessage) =>
  new Promise<string>((resolve, reject) => {
    let body = ''
    req.setEncoding('utf8')
    req.on('data', (d: string) => (body += d))
    req.on('end', () => resolve(body))
    req.on('error', reject)
  })

export async function startCallChannel(options: CallChannelOptions): Promise<CallChannel> {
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

  const callWithin = <T>(timeoutMs: number, name: string, ...args: unknown[]) => {
    if (failed) return Promise.reject(failed)
    return new Promise<T>((resolve, reject) => {
      // A page that stops answering leaves the channel unusable: everything after fails too.
      const timer = setTimeout(() => {
        const error = new Error(`${name} took over ${timeoutMs} ms in the window: ${options.context?.() ?? ''}`)
        fail(error)
        options.onStuck?.(error)
      }, timeoutMs)
      const settle = <A>(f: (a: A) => void) => (a: A) => {
        clearTimeout(timer)
        f(a)
      }
      queue.push({ name, args, resolve: settle(resolve as (v: unknown) => void), reject: settle(reject) })
      answerPage()
    })
  }
  return {
    pageScript: pageSide(control, options.global, options.readyMs ?? 60_000),
    ready,
    call: (name, ...args) => callWithin(callMs, name, ...args),
    callWithin,
    fail,
    stop() {
      stopping = true
      answerPage()
    },
    close: () => server.close(),
  }
}
