import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import type { Browser, BrowserContext, Page } from 'playwright-core'
import { launchChromium } from './support/browser'
import { withFakeNpm } from './support/fakeNpm'
import { startTestFront, type TestFront } from './support/testfront'

// The host's own folders for this run only: the database lands here, not in the user's.
const home = mkdtempSync(join(tmpdir(), 'tavrin-services-e2e-'))

let front: TestFront
let browser: Browser
let context: BrowserContext
let page: Page

beforeAll(async () => {
  front = await startTestFront({ configHome: join(home, 'config'), env: withFakeNpm() })
  browser = await launchChromium()
})

afterAll(async () => {
  await context?.close()
  await browser?.close()
  expect(await front?.stop()).toBe(0)
  rmSync(home, { recursive: true, force: true })
})

beforeEach(async () => {
  await front.control('clear', {})
  await context?.close()
  context = await browser.newContext({ extraHTTPHeaders: front.headers })
  page = await context.newPage()
  for (const s of front.scripts.init) await page.addInitScript({ content: s })
  await page.goto(front.url + '/', { waitUntil: 'domcontentloaded' })
})

// Runs `body` in the page with the bridge as `b`; failures come back as { error }.
async function inPage<T>(body: string, arg?: unknown): Promise<T> {
  return page.evaluate(
    async ({ body, arg }) => {
      const b = (window as any).__TAVRIN_BRIDGE__
      // eslint-disable-next-line no-new-func
      return new Function('b', 'arg', `return (async () => { ${body} })()`)(b, arg)
    },
    { body, arg },
  )
}

describe('host services through the loopback front', () => {
  it('creates a table, inserts and selects', async () => {
    const result = await inPage<unknown[]>(`
      // A database of its own: the page's device manager works on tavrin.db while
      // it starts, and a statement lent another connection of the pool answers that
      // connection's last inserted row id.
      const db = await b.invoke('plugin:sql|load', { db: 'sqlite:services-e2e.db' })
      const run = (query, values = []) => b.invoke('plugin:sql|execute', { db, query, values })
      const out = []
      out.push(await run('CREATE TABLE IF NOT EXISTS sample_devices (ip TEXT PRIMARY KEY, port INTEGER, label TEXT, online BOOLEAN)'))
      out.push(await run('INSERT INTO sample_devices VALUES (?, ?, ?, ?)', ['127.0.0.7', 19010, '测试机', 1]))
      out.push(await run('UPDATE sample_devices SET port = 1 WHERE ip = ?', ['nobody']))
      out.push(await b.invoke('plugin:sql|select', { db, query: 'SELECT * FROM sample_devices', values: [] }))
      out.push(await b.invoke('plugin:sql|select', { db: 'sqlite:none.db', query: 'SELECT 1', values: [] }).catch(String))
      return out`)
    expect(result).toEqual([
      [0, 0],
      [1, 1],
      [0, 1],
      [{ ip: '127.0.0.7', port: 19010, label: '测试机', online: 1 }],
      'database sqlite:none.db not loaded',
    ])
  })

  it('writes and reads back a file with Chinese text', async () => {
    const file = join(home, '项目', '说明 1.txt')
    const back = await inPage<string[]>(
      `
      const text = '第一行：你好\\n第二行'
      await b.invoke('plugin:fs|mkdir', { path: arg.folder, options: { recursive: true } })
      await b.invoke('plugin:fs|write_text_file', new TextEncoder().encode(text), {
        headers: { path: encodeURIComponent(arg.file), options: JSON.stringify(undefined) },
      })
      const bytes = await b.invoke('plugin:fs|read_text_file', { path: arg.file })
      const dir = await b.invoke('plugin:fs|read_dir', { path: arg.folder })
      const refused = await b.invoke('plugin:fs|read_file', { path: arg.folder + '/../x' }).catch(String)
      return [new TextDecoder().decode(bytes), dir.map((e) => e.name).join(','), refused]`,
      { folder: join(home, '项目'), file },
    )
    expect(back).toEqual([
      '第一行：你好\n第二行',
      '说明 1.txt',
      'invalid args `path` for command `read_file`: cannot traverse directory, rewrite the path without the use of `../`',
    ])
    expect(readFileSync(file, 'utf8')).toBe('第一行：你好\n第二行')
  })

  it('spawns a program and receives its lines in order, then Terminated', async () => {
    const events = await inPage<unknown[]>(`
      const seen = []
      const done = new Promise((resolve) => {
        const ch = new b.EventChannel((m) => {
          seen.push(m)
          if (m.event === 'Terminated') resolve()
        })
        b.invoke('plugin:shell|spawn', {
          program: 'exec-ps',
          args: ['-NoProfile', '-NonInteractive', '-Command', "npm install '@tavrin/tavrin_sdk@>=1.0 <2' '--registry=http://127.0.0.1:9/it''s/中文/'"],
          options: {},
          onEvent: ch,
        }).catch((e) => { seen.push(String(e)); resolve() })
      })
      await Promise.race([done, new Promise((r) => setTimeout(r, 30_000))])
      return seen`)
    expect(events).toEqual([
      { event: 'Stdout', payload: '@tavrin/tavrin_sdk@>=1.0 <2\n' },
      { event: 'Stdout', payload: "--registry=http://127.0.0.1:9/it's/中文/\n" },
      { event: 'Terminated', payload: { code: 0, signal: null } },
    ])
  })

  it('runs execute to completion and refuses other programs', async () => {
    const out = await inPage<unknown[]>(`
      const ps = (text) => ['-NoProfile', '-NonInteractive', '-Command', text]
      return [
        await b.invoke('plugin:shell|execute', { program: 'exec-ps', args: ps("npm view 'ok' version '--registry=http://127.0.0.1:9/'"), options: {} }),
        await b.invoke('plugin:shell|execute', { program: 'sh', args: ['-c', 'id'], options: {} }).catch(String),
        await b.invoke('plugin:shell|open', { path: 'https://a' }).catch(String),
      ]`)
    expect(out).toEqual([
      { code: 0, signal: null, stdout: 'ok', stderr: '' },
      'program not allowed on the configured shell scope: sh',
      'Scoped command argument at position 0 was found, but failed regex validation ^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+',
    ])
  })

  it('answers dialogs from the recording backend and admits the chosen file', async () => {
    const picked = join(home, 'shot.png')
    await front.control('dialogs', { answers: [[picked], null] })
    const out = await inPage<unknown[]>(`
      const options = { multiple: false, filters: [{ name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'bmp', 'webp'] }] }
      return [
        await b.invoke('plugin:dialog|open', { options }),
        await b.invoke('plugin:dialog|save', { options: { defaultPath: 'tavrin-logs-1.txt', filters: [{ name: 'Text', extensions: ['txt'] }] } }),
      ]`)
    expect(out).toEqual([picked, null])
    const calls = ((await front.control('calls')) as any).calls.filter((c: any) => c.backend === 'dialog')
    expect(calls.map((c: any) => [c.op, c.filters[0].name, c.filters[0].patterns, c.fileName])).toEqual([
      ['open', 'Images', ['*.png', '*.jpg', '*.jpeg', '*.bmp', '*.webp'], ''],
      ['save', 'Text', ['*.txt'], 'tavrin-logs-1.txt'],
    ])
  })

  it('carries the title bar commands to the window', async () => {
    const out = await inPage<unknown[]>(`
      const w = (cmd, args = {}) => b.invoke('plugin:window|' + cmd, args)
      return [
        await w('minimize', { label: 'main' }),
        await w('set_always_on_top', { label: 'main', value: true }),
        await w('set_fullscreen', { label: 'main', value: true }),
        await w('is_fullscreen', { label: 'main' }),
        await w('minimize', { label: 'other' }).catch(String),
        await b.invoke('plugin:app|version'),
      ]`)
    expect(out).toEqual([null, null, null, true, 'window not found', '0.1.1'])
    const ops = ((await front.control('calls')) as any).calls.filter((c: any) => c.backend === 'window').map((c: any) => c.op)
    expect(ops).toEqual(['minimize', 'setAlwaysOnTop', 'setFullscreen', 'isFullscreen'])
  })

  it('sends start_dragging and internal_toggle_maximize from the drag region', async () => {
    await page.evaluate(() => {
      const bar = document.createElement('header')
      bar.setAttribute('data-tavrin-drag-region', '')
      // Above the application's own title bar, which the page shows at the same place.
      bar.style.cssText = 'position:fixed;top:0;left:0;width:400px;height:40px;z-index:2147483647'
      const button = document.createElement('button')
      button.textContent = 'x'
      bar.appendChild(button)
      document.body.appendChild(bar)
    })
    const windowOps = async () =>
      ((await front.control('calls')) as any).calls.filter((c: any) => c.backend === 'window').map((c: any) => c.op)
    await page.mouse.click(200, 20)
    await expect.poll(windowOps).toEqual(['startDragging'])
    // Far enough from the first click that the double click counts its own presses.
    await page.waitForTimeout(800)
    await page.mouse.dblclick(200, 20)
    // The double click's two presses travel as two requests, which may arrive in either order.
    const afterDoubleClick = ['isMaximized', 'maximize', 'startDragging', 'startDragging']
    await expect.poll(async () => (await windowOps()).sort()).toEqual(afterDoubleClick)
    await page.click('header button')
    await page.waitForTimeout(300) // a press on a button sends nothing; nothing to wait for but time
    expect((await windowOps()).sort()).toEqual(afterDoubleClick)
  })
})
