import { readFileSync } from 'node:fs'
import { runInContext, createContext } from 'node:vm'
import { describe, expect, it, vi } from 'vitest'

const dir = new URL('../../host/bridge/page/', import.meta.url)
const coreJs = readFileSync(new URL('bridge_core.js', dir), 'utf8')
const senderJs = readFileSync(new URL('bridge_sender.js', dir), 'utf8')
const ORIGIN = 'tavrin://localhost'
const KEY = 'k'.repeat(20)
// The global names the host hands the scripts.
const GLOBALS = { bridgeGlobal: '__TAVRIN_BRIDGE__', markerGlobal: '__TAVRIN_HOST__' }

type Posted = { url: string; init: { method: string; body: unknown; headers: Headers } }

// A page with the bridge scripts, a fetch we control and a message handler that records.
function page(opts: { origin?: string; fetch?: (p: Posted) => Promise<unknown>; withSender?: boolean } = {}) {
  const posted: Posted[] = []
  const messages: string[] = []
  const warnings: unknown[][] = []
  const origin = opts.origin ?? ORIGIN
  const [protocol, host] = [origin.split('//')[0], origin.split('//')[1]]
  const win: Record<string, unknown> = {
    location: { protocol, host },
    crypto: globalThis.crypto,
    setInterval,
    clearInterval,
    Headers,
    Uint8Array,
    ArrayBuffer,
    Map,
    Promise,
    JSON,
    Object,
    Array,
    String,
    console: { warn: (...a: unknown[]) => warnings.push(a), error: () => {} },
    fetch: (url: string, init: Posted['init']) => {
      const p = { url, init }
      posted.push(p)
      return opts.fetch ? opts.fetch(p) : new Promise(() => {})
    },
    webkit: { messageHandlers: { tavrinIpc: { postMessage: (t: string) => messages.push(t) } } },
  }
  win.window = win
  const ctx = createContext(win)
  runInContext(`(${coreJs})(${JSON.stringify({ origin: ORIGIN, windowLabel: 'main', webviewLabel: 'main', ...GLOBALS })})`, ctx)
  const installSender = () =>
    runInContext(
      `(${senderJs})(${JSON.stringify({ origin: ORIGIN, ipc: 'tavrin-ipc://localhost', key: KEY, keyMember: '__tavrinInvokeKey', handler: 'tavrinIpc', bridgeGlobal: GLOBALS.bridgeGlobal })})`,
      ctx,
    )
  if (opts.withSender !== false) installSender()
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  const bridge = win.__TAVRIN_BRIDGE__ as any
  return { win, bridge, posted, messages, warnings, installSender }
}

function response(kind: string, type: string, body: string) {
  return {
    headers: new Headers({ 'Tavrin-Response': kind, 'Content-Type': type }),
    json: async () => JSON.parse(body),
    text: async () => body,
    arrayBuffer: async () => new TextEncoder().encode(body).buffer,
  }
}

describe('bridge object', () => {
  it('publishes the marker and metadata, and nothing on a foreign origin', () => {
    const p = page()
    expect(p.win.__TAVRIN_HOST__).toBe(true)
    expect(p.bridge.metadata).toEqual({ currentWindow: { label: 'main' }, currentWebview: { label: 'main' } })
    expect(p.bridge.plugins).toEqual({})
    const foreign = page({ origin: 'https://evil.example' })
    expect(foreign.bridge).toBeUndefined()
    expect(foreign.win.__TAVRIN_HOST__).toBeUndefined()
  })

  it('runs once-callbacks once and warns about unknown ids', () => {
    const { bridge, warnings } = page()
    const seen: unknown[] = []
    const id = bridge.transformCallback((d: unknown) => seen.push(d), true)
    bridge.runCallback(id, 1)
    bridge.runCallback(id, 2)
    expect(seen).toEqual([1])
    expect(warnings).toHaveLength(1)
    expect(String(warnings[0][0])).toContain(String(id))
  })
})

describe('invoke', () => {
  it('queues calls made before the sender exists and sends them in order', async () => {
    vi.useFakeTimers()
    try {
      const p = page({ withSender: false })
      p.bridge.invoke('greet', { name: 'a' })
      p.bridge.invoke('greet', { name: 'b' })
      vi.advanceTimersByTime(120)
      expect(p.posted).toHaveLength(0)
      p.installSender()
      p.bridge.invoke('greet', { name: 'c' })
      expect(p.posted).toHaveLength(0)
      vi.advanceTimersByTime(60)
      expect(p.posted.map((x) => JSON.parse(x.init.body as string).name)).toEqual(['a', 'b', 'c'])
    } finally {
      vi.useRealTimers()
    }
  })

  it('posts to the IPC scheme with the ids, the key and the encoded command', async () => {
    const p = page({ fetch: async () => response('ok', 'application/json', '{"v":1}') })
    await expect(p.bridge.invoke('plugin:sql|select', { db: 'x' }, { headers: { path: '/a' } })).resolves.toEqual({ v: 1 })
    const [sent] = p.posted
    expect(sent.url).toBe('tavrin-ipc://localhost/plugin%3Asql%7Cselect')
    expect(sent.init.method).toBe('POST')
    expect(sent.init.headers.get('Tavrin-Invoke-Key')).toBe(KEY)
    expect(sent.init.headers.get('Content-Type')).toBe('application/json')
    expect(sent.init.headers.get('path')).toBe('/a')
    expect(Number(sent.init.headers.get('Tavrin-Callback'))).toBeGreaterThanOrEqual(0)
  })

  it('reads the answer by its content type and rejects on the error kind', async () => {
    const rows: [string, string, string, unknown, boolean][] = [
      ['ok', 'application/json', '"x"', 'x', true],
      ['ok', 'text/plain', 'plain', 'plain', true],
      ['error', 'application/json', '"Command x not found"', 'Command x not found', false],
      ['error', 'text/plain', 'missing Origin header', 'missing Origin header', false],
    ]
    for (const [kind, type, body, value, ok] of rows) {
      const p = page({ fetch: async () => response(kind, type, body) })
      const call = p.bridge.invoke('x')
      if (ok) await expect(call).resolves.toEqual(value)
      else await expect(call).rejects.toEqual(value)
    }
    const p = page({ fetch: async () => response('ok', 'application/octet-stream', 'ab') })
    const bytes = await p.bridge.invoke('plugin:fs|read_file', { path: '/a' })
    expect(Array.from(new Uint8Array(bytes))).toEqual([97, 98])
  })

  it('falls back to the message road for good once the scheme fails', async () => {
    const p = page({ fetch: async () => Promise.reject(new TypeError('blocked')) })
    p.bridge.invoke('greet', { name: 'a' })
    await new Promise((r) => setTimeout(r, 0))
    p.bridge.invoke('greet', { name: 'b' })
    expect(p.posted).toHaveLength(1)
    expect(p.messages).toHaveLength(2)
    const first = JSON.parse(p.messages[0])
    expect(first).toMatchObject({ cmd: 'greet', payload: { name: 'a' }, __tavrinInvokeKey: KEY })
    expect(first.options.customProtocolIpcBlocked).toBe(true)
    expect(typeof first.callback).toBe('number')
    expect(p.warnings).toHaveLength(1)
  })
})

describe('payload encoding', () => {
  it('sends bytes raw and everything else as JSON', () => {
    const { bridge } = page()
    const channel = new bridge.EventChannel()
    const rows: [unknown, string, unknown][] = [
      [new Uint8Array([1, 2]), 'application/octet-stream', [1, 2]],
      [new Uint8Array([1, 2, 3]).buffer, 'application/octet-stream', [1, 2, 3]],
      [[4, 5], 'application/octet-stream', [4, 5]],
      [{ a: new Map([['k', 1]]) }, 'application/json', { a: { k: 1 } }],
      [{ data: new Uint8Array([9]) }, 'application/json', { data: [9] }],
      [{ on: channel }, 'application/json', { on: `__CHANNEL__:${channel.id}` }],
      [{}, 'application/json', {}],
    ]
    for (const [payload, type, expected] of rows) {
      const out = bridge.encodePayload(payload)
      expect(out.contentType).toBe(type)
      const decoded = type === 'application/json' ? JSON.parse(out.body) : Array.from(out.body as Uint8Array)
      expect(decoded).toEqual(expected)
    }
  })
})

describe('runBatch', () => {
  it('runs each call of the parsed batch in order, each on its own', () => {
    const errors: unknown[] = []
    const { win, bridge } = page()
    ;(win.console as Record<string, unknown>).error = (e: unknown) => errors.push(e)
    const got: unknown[] = []
    const ch = new bridge.EventChannel((m: unknown) => got.push(m))
    const answers: unknown[] = []
    const answer = bridge.transformCallback((d: unknown) => answers.push(d), true)
    const throws = bridge.transformCallback(() => {
      throw new Error('page fault')
    }, true)
    // As the host writes it: a single-quoted literal of the JSON text.
    const batch = `[[${ch.id},1,{"event":"Stdout","payload":"b \\\\\\\\ \\' \\\\u2028\\\\n"}],[${throws},null],` +
      `[${ch.id},0,{"event":"Stdout","payload":"a\\\\n"}],[${answer},{"rows":[1]}],[${ch.id},{"end":true,"index":2}]]`
    runInContext(`window.__TAVRIN_BRIDGE__.runBatch('${batch}')`, createContext(win))
    expect(got).toEqual([
      { event: 'Stdout', payload: 'a\n' },
      { event: 'Stdout', payload: "b \\ ' \u2028\n" },
    ])
    expect(answers).toEqual([{ rows: [1] }])
    expect(errors).toHaveLength(1)
    expect(String(errors[0])).toContain('page fault')
    expect(ch.endIndex).toBe(2)
  })
})

describe('EventChannel', () => {
  it('delivers in index order, each once, and unregisters after an early end marker', () => {
    const { bridge, warnings } = page()
    const got: unknown[] = []
    const ch = new bridge.EventChannel((m: unknown) => got.push(m))
    bridge.runCallback(ch.id, { message: 'c', index: 2 })
    bridge.runCallback(ch.id, { end: true, index: 3 })
    bridge.runCallback(ch.id, { message: 'a', index: 0 })
    expect(got).toEqual(['a'])
    bridge.runCallback(ch.id, { message: 'b', index: 1 })
    expect(got).toEqual(['a', 'b', 'c'])
    bridge.runCallback(ch.id, { message: 'late', index: 3 })
    expect(got).toEqual(['a', 'b', 'c'])
    expect(warnings).toHaveLength(1)
  })

  // Fetched messages arrive out of turn, so the ones behind them wait buffered: what
  // goes wrong with one message (its handler throws, its fetch failed) must not
  // strand those, or the stream stops for good before its "Terminated".
  it.each<[string, object, ((index: number, reason: string) => void) | undefined]>([
    ['the handler throws on it', { message: 'bad', index: 0 }, undefined],
    ['its fetch failed', { lost: 'data not found', index: 0 }, undefined],
    [
      'its fetch failed and the lost handler throws',
      { lost: 'data not found', index: 0 },
      () => {
        throw new Error('lost handler fault')
      },
    ],
  ])('hands on what waits behind a message when %s', (_case, first, onlost) => {
    const { win, bridge, warnings } = page()
    const errors: unknown[] = []
    ;(win.console as Record<string, unknown>).error = (...e: unknown[]) => errors.push(e.join(' '))
    const got: unknown[] = []
    const ch = new bridge.EventChannel((m: unknown) => {
      if (m === 'bad') throw new Error('handler fault')
      got.push(m)
    }, onlost)
    bridge.runCallback(ch.id, { message: 'b', index: 1 })
    bridge.runCallback(ch.id, { message: 'Terminated', index: 2 })
    bridge.runCallback(ch.id, { end: true, index: 3 })
    try {
      bridge.runCallback(ch.id, first)
    } catch {
      // the old channel let the handler's error out; what matters is what follows
    }
    expect(got).toEqual(['b', 'Terminated'])
    expect(errors).toHaveLength(1)
    bridge.runCallback(ch.id, { message: 'late', index: 3 })
    expect(warnings).toHaveLength(1)
  })

  it('hands a lost message to its lost handler in its turn, and not to the console', () => {
    const { win, bridge } = page()
    const errors: unknown[] = []
    ;(win.console as Record<string, unknown>).error = (...e: unknown[]) => errors.push(e)
    const got: unknown[] = []
    const ch = new bridge.EventChannel(
      (m: unknown) => got.push(m),
      (index: number, reason: string) => got.push(['lost', index, reason]),
    )
    bridge.runCallback(ch.id, { message: 'c', index: 2 })
    bridge.runCallback(ch.id, { lost: 'data not found', index: 1 })
    expect(got).toEqual([])
    bridge.runCallback(ch.id, { message: 'a', index: 0 })
    expect(got).toEqual(['a', ['lost', 1, 'data not found'], 'c'])
    expect(errors).toEqual([])
  })
})
