import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import type { Browser, BrowserContext, Page } from 'playwright-core'
import { launchChromium } from './support/browser'
import { startTestFront, type TestFront } from './support/testfront'

let front: TestFront
let browser: Browser
let context: BrowserContext
let page: Page

beforeAll(async () => {
  front = await startTestFront()
  browser = await launchChromium()
})

afterAll(async () => {
  await browser?.close()
  expect(await front?.stop()).toBe(0)
})

// A fresh page with the given init scripts ahead of the page's own code.
async function open(scripts: string[]) {
  await context?.close()
  context = await browser.newContext({ extraHTTPHeaders: front.headers })
  page = await context.newPage()
  for (const s of scripts) await page.addInitScript({ content: s })
  await page.goto(front.url + '/', { waitUntil: 'domcontentloaded' })
}

beforeEach(async () => {
  await front.control('clear', {})
  await front.control('block-ipc', { blocked: false })
})

describe('bridge through the loopback front', () => {
  it('queues invoke calls made before the sender exists and sends them in order', async () => {
    await open([front.scripts.core])
    const answers = page.evaluate(() => {
      const w = window as any
      // What the page hands to the network, in call order (arrival at the host may differ).
      w.sentNames = []
      const realFetch = w.fetch.bind(w)
      w.fetch = (url: string, init: any) => {
        if (String(url).endsWith('/__ipc/greet')) w.sentNames.push(JSON.parse(init.body).name)
        return realFetch(url, init)
      }
      const b = w.__TAVRIN_BRIDGE__
      return Promise.all(['a', 'b', 'c'].map((name) => b.invoke('greet', { name })))
    })
    await page.waitForTimeout(150)
    const greets = async () => ((await front.control('calls')) as any).commands.filter((c: any) => c.cmd === 'greet')
    expect(await greets()).toEqual([])
    await page.evaluate(front.scripts.sender)
    await page.evaluate(front.scripts.front)
    expect(await answers).toEqual(['a', 'b', 'c'].map((n) => `Hello, ${n}! You've been greeted from the tavrindesk host.`))
    expect(await page.evaluate(() => (window as any).sentNames)).toEqual(['a', 'b', 'c'])
    expect((await greets()).map((c: any) => c.payload.name).sort()).toEqual(['a', 'b', 'c'])
  })

  it('answers an empty JSON body as the arguments {}', async () => {
    await open(front.scripts.init)
    const answer = await page.evaluate(async (key) => {
      const r = await fetch('/__ipc/greet', {
        method: 'POST',
        body: '',
        headers: { 'Content-Type': 'application/json', 'Tavrin-Invoke-Key': key, 'Tavrin-Callback': '1', 'Tavrin-Error': '2' },
      })
      return { kind: r.headers.get('Tavrin-Response'), body: await r.json() }
    }, front.key)
    expect(answer).toEqual({
      kind: 'error',
      body: 'invalid args `name` for command `greet`: command greet missing required key name',
    })
  })

  it('gives no answer to a wrong key on either road', async () => {
    await open(front.scripts.init)
    const outcome = await page.evaluate(async () => {
      const timeout = new Promise((r) => setTimeout(() => r('no answer'), 700))
      const ipc = fetch('/__ipc/greet', {
        method: 'POST',
        body: '{"name":"x"}',
        headers: { 'Content-Type': 'application/json', 'Tavrin-Invoke-Key': 'x'.repeat(20), 'Tavrin-Callback': '1', 'Tavrin-Error': '2' },
      }).then(() => 'answered')
      const b = (window as any).__TAVRIN_BRIDGE__
      let posted = 'no answer'
      const ok = b.transformCallback(() => (posted = 'answered'), true)
      const err = b.transformCallback(() => (posted = 'answered'), true)
      ;(window as any).webkit.messageHandlers.tavrinIpc.postMessage(
        JSON.stringify({ cmd: 'greet', callback: ok, error: err, payload: { name: 'x' }, options: {}, __tavrinInvokeKey: 'y'.repeat(20) }),
      )
      const first = await Promise.race([ipc, timeout])
      return [first, posted]
    })
    expect(outcome).toEqual(['no answer', 'no answer'])
  })

  it('refuses what the manifest does not grant and finds no tray service', async () => {
    await open(front.scripts.init)
    const rows = await page.evaluate(async () => {
      const b = (window as any).__TAVRIN_BRIDGE__
      const out: string[] = []
      for (const cmd of ['plugin:window|maximize', 'plugin:tray|new', 'plugin:fs|scope-app-index', 'plugin:sql'])
        out.push(await b.invoke(cmd).then(String, String))
      return out
    })
    expect(rows).toEqual([
      'Command plugin:window|maximize not allowed by ACL',
      'Command new not found',
      'Command scope-app-index not found',
      'Command plugin:sql not allowed by ACL',
    ])
  })

  it('streams a channel in index order, large messages fetched, on both roads', async () => {
    const sizes = [10, 9000, 20, 8191, 8192, 30, 20000, 5]
    for (const blocked of [false, true]) {
      await front.control('clear', {})
      await front.control('block-ipc', { blocked })
      await open(front.scripts.init)
      const got = await page.evaluate(async (sizes) => {
        const b = (window as any).__TAVRIN_BRIDGE__
        const seen: { n: number; len: number }[] = []
        const done = new Promise<void>((resolve) => {
          const ch = new b.EventChannel((m: any) => {
            seen.push({ n: m.n, len: JSON.stringify(m).length })
            if (seen.length === sizes.length) resolve()
          })
          b.invoke('front_stream', { onEvent: ch, sizes })
        })
        await Promise.race([done, new Promise((r) => setTimeout(r, 30_000))])
        return seen
      }, sizes)
      expect(got.map((m) => m.n)).toEqual(sizes.map((_, i) => i))
      expect(got.map((m) => m.len)).toEqual(sizes.map((s) => Math.max(s, 16)))
      const roads = ((await front.control('calls')) as any).commands.map((c: any) => c.road)
      expect(new Set(roads)).toEqual(new Set(blocked ? ['message'] : ['ipc']))
    }
  })

  it('answers on the message road once the scheme fails, large answers included', async () => {
    await front.control('block-ipc', { blocked: true })
    await open(front.scripts.init)
    const answers = await page.evaluate(async () => {
      const b = (window as any).__TAVRIN_BRIDGE__
      const name = 'n'.repeat(10000)
      return [await b.invoke('greet', { name: 'm' }), (await b.invoke('greet', { name })).length, await b.invoke('nope').catch(String)]
    })
    const greeting = (name: string) => `Hello, ${name}! You've been greeted from the tavrindesk host.`
    expect(answers).toEqual([greeting('m'), greeting('n'.repeat(10000)).length, 'Command nope not found'])
  })

  it('rejects a large answer whose fetch fails with the fetch error, and keeps neither of its callbacks', async () => {
    await front.control('block-ipc', { blocked: true })
    await open(front.scripts.init)
    const outcome = await page.evaluate(async () => {
      const w = window as any
      const b = w.__TAVRIN_BRIDGE__
      const handler = w.webkit.messageHandlers.tavrinIpc
      const post = handler.postMessage
      let ids: number[] = []
      // The page asks for the stored answer under an id the host never gave out.
      handler.postMessage = (text: string) => {
        const m = JSON.parse(text)
        if (m.cmd === 'greet') ids = [m.callback, m.error]
        if (m.cmd === 'plugin:channel|fetch') m.options.headers['tavrin-channel-id'] = '1'
        post(JSON.stringify(m))
      }
      const answer = await Promise.race([
        b.invoke('greet', { name: 'n'.repeat(10000) }).then(
          () => 'resolved',
          (e: unknown) => ['rejected', e],
        ),
        new Promise((r) => setTimeout(() => r('no answer'), 10_000)),
      ])
      // A callback id nothing is registered under draws a console warning.
      const warnings: string[] = []
      const warn = console.warn
      console.warn = (text: string) => void warnings.push(text)
      for (const id of ids) b.runCallback(id, 'late')
      console.warn = warn
      return { answer, ids: ids.length, unregistered: warnings.filter((t) => t.includes('no callback registered')).length }
    })
    expect(outcome).toEqual({ answer: ['rejected', 'data not found'], ids: 2, unregistered: 2 })
  })

  it('serves window and dialog commands from the recording backends', async () => {
    await open(front.scripts.init)
    await front.control('dialogs', { answers: [['/tmp/a.png'], null] })
    const answers = await page.evaluate(async () => {
      const b = (window as any).__TAVRIN_BRIDGE__
      const filters = [{ name: 'Images', extensions: ['png', 'jpg'] }]
      return [
        await b.invoke('plugin:window|set_fullscreen', { label: 'main', value: true }),
        await b.invoke('plugin:window|is_fullscreen', { label: 'main' }),
        await b.invoke('plugin:window|minimize', { label: 'nowhere' }).catch(String),
        await b.invoke('plugin:dialog|open', { options: { multiple: false, filters } }),
        await b.invoke('plugin:dialog|open', { options: {} }),
      ]
    })
    expect(answers).toEqual([null, true, 'window not found', '/tmp/a.png', null])
    const calls = ((await front.control('calls')) as any).calls
    expect(calls.filter((c: any) => c.backend === 'window').map((c: any) => c.op)).toEqual(['setFullscreen', 'isFullscreen'])
    const dialogs = calls.filter((c: any) => c.backend === 'dialog')
    expect(dialogs.map((c: any) => c.op)).toEqual(['open', 'open'])
    expect(dialogs[0].filters).toEqual([{ name: 'Images', patterns: ['*.png', '*.jpg'] }])
  })
})
