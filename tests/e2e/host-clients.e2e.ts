import { mkdtempSync, readFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import type { Browser, Page } from 'playwright-core'
import { openAppPage } from './support/appPage'
import { launchChromium } from './support/browser'
import { withFakeNpm } from './support/fakeNpm'
import { startTestFront, type TestFront } from './support/testfront'
import { serveUiBuild } from './support/uiTestBuild'

// The page-side host clients against the real services of the loopback test
// front, from a bare page built with the application's own build settings.

const ROOT = fileURLToPath(new URL('../..', import.meta.url))
const home = mkdtempSync(join(tmpdir(), 'tavrin-host-clients-'))

let front: TestFront
let browser: Browser
let dist: string
let page: Page
/** Paths of the scripts the page fetched, in order. */
let scripts: string[]

async function buildHostPage(): Promise<string> {
  const { build } = await import('vite')
  const outDir = mkdtempSync(join(tmpdir(), 'tavrin-host-page-'))
  await build({
    configFile: join(ROOT, 'vite.config.ts'),
    root: join(ROOT, 'tests/e2e/host-page'),
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true },
  })
  return outDir
}

beforeAll(async () => {
  ;[dist, front, browser] = await Promise.all([buildHostPage(), startTestFront({ configHome: join(home, 'config'), env: withFakeNpm() }), launchChromium()])
}, 180_000)

afterAll(async () => {
  await browser?.close()
  expect(await front?.stop()).toBe(0)
})

beforeEach(async () => {
  await front.control('clear', {})
  await page?.context().close()
  const context = await browser.newContext()
  await serveUiBuild(context, front.url, dist, (url) => url.pathname.startsWith('/__'), front.headers)
  for (const s of front.scripts.init) await context.addInitScript({ content: s })
  page = await context.newPage()
  scripts = []
  page.on('request', (r) => r.resourceType() === 'script' && scripts.push(new URL(r.url()).pathname))
  await page.goto(front.url + '/', { waitUntil: 'domcontentloaded' })
  await page.waitForFunction(() => window.hostPage !== undefined)
})

describe('host clients through the loopback front', () => {
  it('SqlDatabase: load, create, insert, select, and the host error for a database never loaded', async () => {
    const out = await page.evaluate(async () => {
      const { SqlDatabase } = window.hostPage
      const db = await SqlDatabase.load('sqlite:tavrin.db')
      const results: unknown[] = [db.path]
      results.push(await db.execute('CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, name TEXT, on_line BOOLEAN)'))
      results.push(await db.execute('INSERT INTO t (name, on_line) VALUES (?, ?)', ['测试机', 1]))
      results.push(await db.execute('INSERT INTO t (name, on_line) VALUES (?, ?)', ['第二台', 0]))
      results.push(await db.select('SELECT * FROM t WHERE on_line = ?', [1]))
      results.push(await SqlDatabase.get('sqlite:other.db').select('SELECT 1').catch(String))
      return results
    })
    expect(out).toEqual([
      'sqlite:tavrin.db',
      { rowsAffected: 0, lastInsertId: 0 },
      { rowsAffected: 1, lastInsertId: 1 },
      { rowsAffected: 1, lastInsertId: 2 },
      [{ id: 1, name: '测试机', on_line: 1 }],
      'database sqlite:other.db not loaded',
    ])
  })

  it('fs: folders, text and bytes written and read back, listed, copied and removed', async () => {
    const folder = join(home, '项目 一')
    const out = await page.evaluate(async (folder) => {
      const { fs } = window.hostPage
      await fs.mkdir(`${folder}/sub`, { recursive: true })
      await fs.writeTextFile(`${folder}/说明.txt`, '第一行\n第二行')
      await fs.writeFile(`${folder}/sub/a.bin`, Uint8Array.of(0, 255, 137, 80))
      await fs.copyFile(`${folder}/说明.txt`, `${folder}/sub/copy.txt`)
      const results: unknown[] = [
        await fs.readTextFile(`${folder}/sub/copy.txt`),
        [...(await fs.readFile(`${folder}/sub/a.bin`))],
        (await fs.readDir(`${folder}/sub`)).map((e) => [e.name, e.isFile]).sort(),
        await fs.exists(`${folder}/说明.txt`),
      ]
      await fs.remove(folder, { recursive: true })
      results.push(await fs.exists(folder))
      results.push(await fs.readFile(`${folder}/../x`).catch(String))
      return results
    }, folder)
    expect(out).toEqual([
      '第一行\n第二行',
      [0, 255, 137, 80],
      [
        ['a.bin', true],
        ['copy.txt', true],
      ],
      true,
      false,
      'invalid args `path` for command `read_file`: cannot traverse directory, rewrite the path without the use of `../`',
    ])
  })

  it('dialog: open answers what the recording backend picked, one path or several', async () => {
    const [a, b] = [join(home, 'a.png'), join(home, 'b.png')]
    await front.control('dialogs', { answers: [[a], [a, b], null] })
    const out = await page.evaluate(async () => {
      const { dialog } = window.hostPage
      const images = { name: 'Images', extensions: ['png', 'jpg'] }
      return [
        await dialog.open({ multiple: false, filters: [images] }),
        await dialog.open({ multiple: true }),
        await dialog.open({ directory: true }),
      ]
    })
    expect(out).toEqual([a, [a, b], null])
    const calls = ((await front.control('calls')) as { calls: { backend: string; op: string; filters: unknown }[] }).calls
    expect(calls.filter((c) => c.backend === 'dialog').map((c) => [c.op, c.filters])).toEqual([
      ['open', [{ name: 'Images', patterns: ['*.png', '*.jpg'] }]],
      ['open', [{ name: 'All Files', patterns: ['*'] }]],
      ['open', []],
    ])
  })

  it('shell: spawn streams lines in order, then close; write and kill reach the child', async () => {
    const printed = await page.evaluate(() => window.hostPage.spawnEvents(["npm install '@tavrin/tavrin_sdk@>=1.0 <2' '--registry=http://127.0.0.1:9/it''s/中文/'"]))
    expect(printed).toEqual({
      pid: 'number',
      events: [
        ['stdout', '@tavrin/tavrin_sdk@>=1.0 <2\n'],
        ['stdout', "--registry=http://127.0.0.1:9/it's/中文/\n"],
        ['close', { code: 0, signal: null }],
      ],
    })
    const killed = await page.evaluate(() => window.hostPage.spawnEvents(['npm run build'], '你好\n', true))
    // Killed: exit code 1 where the platform gives one, else the signal.
    expect(killed).toEqual({ pid: 'number', events: [['stdout', '你好\n'], ['close', expect.anything()]] })
    expect([{ code: 1, signal: null }, { code: null, signal: 9 }]).toContainEqual((killed.events[1] as unknown[])[1])
    const executed = await page.evaluate(() =>
      window.hostPage.ShellCommand.create('exec-ps', ['-NoProfile', '-NonInteractive', '-Command', "npm view 'ok' version '--registry=http://127.0.0.1:9/'"]).execute(),
    )
    expect(executed).toEqual({ code: 0, signal: null, stdout: 'ok', stderr: '' })
  })

  it('a channel the host drops delivers everything, then takes no more', async () => {
    expect(await page.evaluate(() => window.hostPage.channelEnd(3))).toEqual({ seen: [0, 1, 2], lateDelivered: false })
  })
})

describe('the SDK chunk', () => {
  const sdkChunks = () => scripts.filter((s) => /^\/assets\/sdk-[\w-]+\.js$/.test(s))

  it('is fetched only when something loads the SDK, once, and works', async () => {
    await page.waitForTimeout(200)
    expect(sdkChunks()).toEqual([])
    const names = await page.evaluate(async () => {
      const [a, b] = await Promise.all([window.hostPage.loadSdkModule(), window.hostPage.loadSdkModule()])
      return [a === b, typeof a.TavAndroid, new a.InitConfig(2).runModel]
    })
    expect(names).toEqual([true, 'function', 2])
    expect(sdkChunks()).toHaveLength(1)
  })

  it('is not in what the application page loads at start-up', async () => {
    const app = await openAppPage(browser, front)
    const loaded = await app.page.evaluate(() =>
      performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname).filter((p) => p.endsWith('.js')),
    )
    expect(loaded.filter((p) => p.includes('/sdk-'))).toEqual([])
    const main = loaded.find((p) => /^\/assets\/index-[\w-]+\.js$/.test(p))
    expect(main).toBeDefined()
    const text = readFileSync(join(ROOT, 'build/ui-dist', main!), 'utf8')
    expect(text).not.toContain('device/appLogin')
    await app.page.context().close()
  })
})

describe('OpenCV in Chromium', () => {
  it('the script added after start-up becomes the module, and the SDK reads a canvas into a matrix', async () => {
    const out = await page.evaluate(async () => {
      const { addOpenCvScript, waitForOpenCv, loadSdkModule } = window.hostPage
      const before = typeof (window as { cv?: unknown }).cv
      addOpenCvScript()
      const cv = (await waitForOpenCv()) as unknown as Record<string, any>
      const sdk = await loadSdkModule()
      const canvas = document.createElement('canvas')
      canvas.width = 4
      canvas.height = 3
      const ctx = canvas.getContext('2d')!
      ctx.fillStyle = 'rgb(10, 20, 30)'
      ctx.fillRect(0, 0, 4, 3)
      const image = new sdk.TavImageInfoJs(canvas, null as never)
      const mat = image._getCvMat() as unknown as { rows: number; cols: number; type(): number; data: Uint8Array }
      const result = [before, (window as { cv?: unknown }).cv === cv, mat.rows, mat.cols, mat.type() === cv.CV_8UC4, [...mat.data.slice(0, 4)]]
      image.releaseResource()
      return result
    })
    expect(out).toEqual(['undefined', true, 3, 4, true, [10, 20, 30, 255]])
  }, 60_000)
})
