import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Browser, Page } from 'playwright-core'
import { launchChromium } from './support/browser'
import { DocsServer } from './support/docsServer'
import { fakeHostScript } from './support/shellFakeHost'
import { buildUiForDocs, startUiServer } from './support/uiTestBuild'

// The shell in Chromium over an in-page host stand-in, with a real local
// documentation server behind the update check.

let browser: Browser
let docs: DocsServer
let ui: { origin: string; close: () => Promise<void> }

beforeAll(async () => {
  docs = await DocsServer.start()
  ui = await startUiServer(await buildUiForDocs(docs.base))
  browser = await launchChromium()
}, 120_000)

afterAll(async () => {
  await browser?.close()
  await ui?.close()
  await docs?.close()
})

interface Call {
  cmd: string
  args: Record<string, unknown>
  headers?: Record<string, string>
}

const MANIFEST = '/latest-tool-version.json'
// How each page's manifest request ended: 'answered' or 'failed'.
const manifestOutcome = new WeakMap<Page, Promise<string>>()

async function openShell(path = '/', before?: string): Promise<Page> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } })
  await context.addInitScript(fakeHostScript)
  // OpenCV plays no part in the shell; an empty script keeps each page quick.
  await context.route('**/opencv.js', (route) => route.fulfill({ contentType: 'text/javascript', body: '' }))
  if (before) await context.addInitScript(before)
  const page = await context.newPage()
  manifestOutcome.set(
    page,
    new Promise((resolve) => {
      page.on('response', (r) => r.url().endsWith(MANIFEST) && resolve('answered'))
      page.on('requestfailed', (r) => r.url().endsWith(MANIFEST) && resolve('failed'))
    }),
  )
  await page.goto(ui.origin + path, { waitUntil: 'domcontentloaded' })
  await page.waitForFunction(() => (window as unknown as { PAGE_LOADED?: boolean }).PAGE_LOADED === true)
  return page
}

const calls = (page: Page) => page.evaluate(() => (window as unknown as { __fakeHost: { calls(): Call[] } }).__fakeHost.calls())
const windowCalls = async (page: Page) =>
  (await calls(page)).filter((c) => c.cmd.startsWith('plugin:window|')).map((c) => [c.cmd.slice(14), c.args])
const button = (page: Page, label: string) => page.locator(`[role="button"][aria-label="${label}"]`)
const activeEntry = (page: Page) => page.locator('.el-menu-item.is-active').innerText()

describe('layout', () => {
  it('shows v0.1.0 until the host answers, then the host version', async () => {
    const page = await openShell('/', `sessionStorage.setItem('fake.holdVersion', 'true')`)
    await expect.poll(() => page.locator('.version-line').innerText()).toBe('v0.1.0')
    await page.evaluate(() => (window as unknown as { __fakeHost: { releaseVersion(): void } }).__fakeHost.releaseVersion())
    await expect.poll(() => page.locator('.version-line').innerText()).toBe('v0.1.1')
    expect(await page.title()).toBe('Tavrin 工具')
    await page.context().close()
  })

  it('menu, active entry, reload on /node, collapse and expand', async () => {
    const page = await openShell('/')
    expect(await page.locator('.el-menu-item').allInnerTexts()).toEqual(['连接', '图色', '节点', '项目'])
    expect(await activeEntry(page)).toBe('连接')
    await page.locator('.el-menu-item', { hasText: '节点' }).click()
    await expect.poll(() => new URL(page.url()).pathname).toBe('/node')
    expect(await activeEntry(page)).toBe('节点')

    await button(page, '刷新').click()
    await page.waitForLoadState('load')
    await page.waitForFunction(() => (window as unknown as { PAGE_LOADED?: boolean }).PAGE_LOADED === true)
    expect(new URL(page.url()).pathname).toBe('/node')
    expect(await activeEntry(page)).toBe('节点')

    const width = () => page.locator('.sidebar').evaluate((e) => e.getBoundingClientRect().width)
    expect(await width()).toBe(60)
    await button(page, '收起侧边栏').click()
    await expect.poll(width).toBe(0)
    await button(page, '展开侧边栏').click()
    await expect.poll(width).toBe(60)

    await button(page, '主页').click()
    await expect.poll(() => new URL(page.url()).pathname).toBe('/')
    expect(await activeEntry(page)).toBe('连接')
    await page.context().close()
  })

  it('an unknown path leaves the page area empty', async () => {
    const page = await openShell('/nowhere')
    expect(await page.locator('.page-area').innerHTML()).toBe('<!---->')
    expect(await page.locator('.el-menu-item.is-active').count()).toBe(0)
    await page.context().close()
  })
})

describe('title bar', () => {
  it('only the bar itself is a drag region', async () => {
    const page = await openShell('/')
    expect(await page.locator('[data-tavrin-drag-region]').evaluateAll((els) => els.map((e) => e.tagName))).toEqual(['HEADER'])
    await page.context().close()
  })

  it('sends the window commands; full screen twice returns to the window; only 确定 closes', async () => {
    const page = await openShell('/')
    await button(page, '最小化').click()
    await button(page, '置顶').click()
    await expect.poll(() => button(page, '取消置顶').count()).toBe(1)
    await button(page, '全屏').click()
    await expect.poll(() => button(page, '退出全屏').count()).toBe(1)
    await button(page, '退出全屏').click()
    await expect.poll(() => button(page, '全屏').count()).toBe(1)

    await button(page, '关闭').click()
    const box = page.locator('.el-message-box')
    await expect.poll(() => box.locator('.el-message-box__message').innerText()).toBe('确定要退出程序吗？')
    expect(await box.locator('.el-message-box__title').innerText()).toBe('提示')
    await box.getByRole('button', { name: '取消' }).click()
    await expect.poll(() => box.isVisible()).toBe(false)
    await button(page, '关闭').click()
    await page.keyboard.press('Escape')
    await expect.poll(() => box.isVisible()).toBe(false)
    expect((await windowCalls(page)).map(([cmd]) => cmd)).not.toContain('close')

    await button(page, '关闭').click()
    await box.getByRole('button', { name: '确定' }).click()
    await expect.poll(() => windowCalls(page)).toEqual([
      ['minimize', { label: 'main' }],
      ['set_always_on_top', { label: 'main', value: true }],
      ['is_fullscreen', { label: 'main' }],
      ['set_fullscreen', { label: 'main', value: true }],
      ['is_fullscreen', { label: 'main' }],
      ['set_fullscreen', { label: 'main', value: false }],
      ['close', { label: 'main' }],
    ])
    await page.context().close()
  })
})

describe('log panel', () => {
  const lines = (page: Page) => page.locator('.log-entry').allInnerTexts()
  const select = async (page: Page, option: string) => {
    await page.locator('.log-actions .el-select').click()
    await page.locator('.el-select-dropdown__item:visible', { hasText: option }).click()
  }

  it('filters, exports through the save dialog and clears', async () => {
    const page = await openShell('/node')
    await expect.poll(() => lines(page)).toEqual([expect.stringMatching(/^\[\d\d:\d\d:\d\d\]\[INFO\]\[系统\]\s*程序启动$/)])
    await select(page, 'ERROR')
    await expect.poll(() => lines(page)).toEqual([])
    await select(page, '全部')
    await expect.poll(() => lines(page)).toHaveLength(1)

    await page.evaluate(() =>
      (window as unknown as { __fakeHost: { answer(c: string, v: unknown): void } }).__fakeHost.answer('plugin:dialog|save', '/tmp/x.txt'),
    )
    await page.getByRole('button', { name: '导出' }).click()
    await expect.poll(() => page.locator('.el-message').innerText()).toBe('日志导出成功')
    const write = (await calls(page)).find((c) => c.cmd === 'plugin:fs|write_text_file')!
    expect(write.args.bytes).toMatch(/^\[\d\d:\d\d:\d\d\] \[INFO\] \[系统\] 程序启动$/)
    expect(write.headers).toEqual({ path: encodeURIComponent('/tmp/x.txt'), options: '{}' })

    await page.getByRole('button', { name: '清空' }).click()
    await expect.poll(() => lines(page)).toEqual([])
    await page.getByRole('button', { name: '导出' }).click()
    await expect
      .poll(async () => (await calls(page)).filter((c) => c.cmd === 'plugin:fs|write_text_file').map((c) => c.args.bytes))
      .toEqual([expect.any(String), expect.stringMatching(/^\[\d\d:\d\d:\d\d\] \[INFO\] \[系统\] 日志已清空$/)])
    await page.context().close()
  })
})

describe('update check', () => {
  const dialog = (page: Page) => page.locator('.el-dialog', { hasText: '发现新版本' })

  // Waits until the page's manifest request ended, and a moment for the page to act on it.
  async function settled(page: Page): Promise<string> {
    const outcome = await manifestOutcome.get(page)!
    await page.waitForTimeout(300)
    return outcome
  }

  it('offers v0.1.2, shows an HTML note as text, and 下载 opens base + url', async () => {
    docs.manifest({ version: 'v0.1.2', url: '/download/tool', note: '<b>修复</b>\n  日志导出' })
    const page = await openShell('/')
    await expect.poll(() => dialog(page).isVisible()).toBe(true)
    expect(await dialog(page).locator('.latest').innerText()).toBe('最新版本：0.1.2')
    expect(await dialog(page).locator('.note-box').evaluate((e) => [e.textContent, e.children.length])).toEqual([
      '<b>修复</b>\n  日志导出',
      0,
    ])
    await page.mouse.click(5, 5) // outside the dialog
    await page.waitForTimeout(200)
    expect(await dialog(page).isVisible()).toBe(true)
    await dialog(page).getByRole('button', { name: '下载' }).click()
    await expect.poll(() => dialog(page).isVisible()).toBe(false)
    expect((await calls(page)).filter((c) => c.cmd === 'plugin:shell|open')).toEqual([
      { cmd: 'plugin:shell|open', args: { path: `${docs.base}/download/tool` } },
    ])
    await page.context().close()
  })

  it.each([
    ['跳过', (page: Page) => dialog(page).getByRole('button', { name: '跳过' }).click()],
    ['Esc', (page: Page) => page.keyboard.press('Escape')],
    ['the close button', (page: Page) => dialog(page).locator('.el-dialog__headerbtn').click()],
  ])('%s closes the dialog', async (_name, close) => {
    docs.manifest({ version: '0.1.2', url: '/d' })
    const page = await openShell('/')
    await expect.poll(() => dialog(page).isVisible()).toBe(true)
    expect(await dialog(page).locator('.note-box').innerText()).toBe('暂无更新说明')
    await close(page)
    await expect.poll(() => dialog(page).isVisible()).toBe(false)
    await page.context().close()
  })

  it('a failed open keeps the dialog open', async () => {
    docs.manifest({ version: '0.1.2', url: '/d' })
    const page = await openShell('/', `sessionStorage.setItem('fake.answer.plugin:shell|open', JSON.stringify({ error: 'no browser' }))`)
    await expect.poll(() => dialog(page).isVisible()).toBe(true)
    await dialog(page).getByRole('button', { name: '下载' }).click()
    await page.waitForTimeout(300)
    expect(await dialog(page).isVisible()).toBe(true)
    await page.context().close()
  })

  it.each([
    ['the same version', () => docs.manifest({ version: ' V0.1.1 ', url: '/d' }), 'answered'],
    ['an older version', () => docs.manifest({ version: '0.1.0', url: '/d' }), 'answered'],
    ['a foreign url', () => docs.manifest({ version: '0.1.2', url: '@evil.example/x' }), 'answered'],
    ['status 404', () => docs.manifest({ version: '0.1.2', url: '/d' }, { status: 404 }), 'answered'],
    ['a body that is not JSON', () => docs.manifest({}, { body: '<html>oops</html>' }), 'answered'],
    ['no CORS header', () => docs.manifest({ version: '0.1.2', url: '/d' }, { cors: false }), null],
  ])('%s gives no dialog', async (_name, serve, outcome) => {
    serve()
    const before = docs.requests.length
    const page = await openShell('/')
    const ended = await settled(page)
    if (outcome) expect(ended).toBe(outcome)
    expect(docs.requests.slice(before)).toEqual([`GET ${MANIFEST}`])
    expect(await dialog(page).isVisible()).toBe(false)
    expect(await page.locator('.el-message').count()).toBe(0)
    await page.context().close()
  })

  it('a server that is down gives no dialog', async () => {
    await docs.close()
    const page = await openShell('/')
    expect(await settled(page)).toBe('failed')
    expect(await dialog(page).isVisible()).toBe(false)
    await page.context().close()
  })
})
