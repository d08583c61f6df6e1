import { mkdtempSync, readdirSync, readFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import type { Browser, Page } from 'playwright-core'
import { openAppPage, pageLoaded, type AppPageOptions } from './support/appPage'
import { launchChromium } from './support/browser'
import { DocsServer } from './support/docsServer'
import { LOG_ENTRIES_SCRIPT, sessionLines, type LogLine } from './support/logEntries'
import { startTestFront, type TestFront } from './support/testfront'
import { buildUiForDocs } from './support/uiTestBuild'
import { logTexts } from './support/logRows'

// The shell in Chromium through the loopback test front (real fs, dialog,
// window and app services over recording window and dialog fakes), built with
// its documentation server pointed at a local server the test controls.

let browser: Browser
let docs: DocsServer
let front: TestFront
let dist: string

beforeAll(async () => {
  docs = await DocsServer.start()
  dist = await buildUiForDocs(docs.base)
  front = await startTestFront()
  browser = await launchChromium()
}, 180_000)

afterAll(async () => {
  await browser?.close()
  await front?.stop()
  await docs?.close()
})

beforeEach(async () => {
  if (front.process.exitCode !== null) front = await startTestFront() // the window was closed
  await front.control('clear', {})
  docs.reply = { status: 404, body: '', cors: true }
})

const MANIFEST = '/latest-tool-version.json'

const openShell = (path = '/', options: Omit<AppPageOptions, 'path' | 'dist'> = {}) =>
  openAppPage(browser, front, { ...options, path, dist })

interface Recorded {
  backend: string
  op: string
  label?: string
  value?: unknown
  fileName?: string
  filters?: unknown
}
const recorded = async (backend: string) =>
  ((await front.control('calls')) as { calls: Recorded[] }).calls.filter((c) => c.backend === backend)
const commands = async () => ((await front.control('calls')) as { commands: { cmd: string }[] }).commands.map((c) => c.cmd)

const button = (page: Page, label: string) => page.locator(`[role="button"][aria-label="${label}"]`)
const activeEntry = (page: Page) => page.locator('.el-menu-item.is-active').innerText()
const pathOf = (page: Page) => new URL(page.url()).pathname

describe('layout', () => {
  it('starts up in order: services, then mount, with both page flags set', async () => {
    const { page, console: lines } = await openShell('/')
    const startup = lines.filter((l) => /程序启动|^\[MAIN\]/.test(l))
    expect(startup).toEqual([
      expect.stringMatching(/^\[\d\d:\d\d:\d\d\] \[系统\] 程序启动$/),
      '[MAIN] main executing',
      '[MAIN] App mounted, page ready',
      expect.stringMatching(/^\[MAIN\] .*missing/),
    ])
    const flags = await page.evaluate(() => {
      const w = window as unknown as { PAGE_LOADING?: unknown; PAGE_LOADED?: unknown }
      return [w.PAGE_LOADING, w.PAGE_LOADED]
    })
    expect(flags).toEqual([true, true])
    await page.context().close()
  })

  it('shows v0.1.0 until the host answers, then the host version', async () => {
    const { page, held } = await openShell('/', { hold: ['plugin:app|version'] })
    await expect.poll(() => held.get('plugin:app|version')?.length ?? 0).toBe(1)
    expect(await page.locator('.version-line').innerText()).toBe('v0.1.0')
    await held.get('plugin:app|version')![0].fallback()
    await expect.poll(() => page.locator('.version-line').innerText()).toBe('v0.1.1')
    expect(await page.title()).toBe('Tavrin 工具')
    await page.context().close()
  })

  it('menu, active entry, reload on /node, collapse and expand', async () => {
    const { page } = await openShell('/')
    expect(await page.locator('.el-menu-item').allInnerTexts()).toEqual(['连接', '图色', '节点', '项目'])
    expect(await activeEntry(page)).toBe('连接')
    await page.locator('.el-menu-item', { hasText: '节点' }).click()
    await expect.poll(() => pathOf(page)).toBe('/node')
    await expect.poll(() => activeEntry(page)).toBe('节点')

    await page.evaluate(() => ((window as unknown as { beforeReload: boolean }).beforeReload = true))
    await button(page, '刷新').click()
    await page.waitForFunction(() => !(window as unknown as { beforeReload?: boolean }).beforeReload)
    await pageLoaded(page)
    expect(pathOf(page)).toBe('/node')
    // The page's chunk loads after mount, so the route (and its menu entry) settles a moment later.
    await expect.poll(() => activeEntry(page)).toBe('节点')
    await expect.poll(() => page.locator('.version-line').innerText()).toBe('v0.1.1')

    const width = () => page.locator('.sidebar').evaluate((e) => e.getBoundingClientRect().width)
    expect(await width()).toBe(60)
    await button(page, '收起侧边栏').click()
    await expect.poll(width).toBe(0)
    await button(page, '展开侧边栏').click()
    await expect.poll(width).toBe(60)

    await button(page, '主页').click()
    await expect.poll(() => pathOf(page)).toBe('/')
    expect(await activeEntry(page)).toBe('连接')
    await page.context().close()
  })

  it('an unknown path leaves the page area empty', async () => {
    const { page } = await openShell('/nowhere')
    expect(await page.locator('.page-area').innerText()).toBe('')
    expect(await page.locator('.el-menu-item.is-active').count()).toBe(0)
    await page.context().close()
  })
})

describe('log panel', () => {
  const lines = logTexts
  const select = async (page: Page, option: string) => {
    await page.locator('.log-actions .el-select').click()
    await page.locator('.el-select-dropdown__item:visible', { hasText: option }).click()
  }
  const toast = (page: Page) => page.locator('.el-message').last().innerText()
  const LINE = (content: string) => new RegExp(`^\\[\\d\\d:\\d\\d:\\d\\d\\] \\[INFO\\] \\[系统\\] ${content}$`)

  it('filters, exports a real file through the save dialog, clears', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'tavrin-log-'))
    const { page } = await openShell('/node')
    // 程序启动 first, then the device manager's start-up and the node page's opening (its
    // canvas made the main one), in either order, none of it an error.
    const startedUp = (all: string[]) =>
      all.some((l) => /\[数据库\]\s*数据库初始化流程全部完成$/.test(l)) && all.some((l) => /\[Canvas\]\s*主画布初始化完成$/.test(l))
    await expect.poll(async () => startedUp(await lines(page))).toBe(true)
    const startUp = await lines(page)
    expect(startUp[0]).toMatch(/^\[\d\d:\d\d:\d\d\]\[INFO\]\[系统\]\s*程序启动$/)
    await select(page, 'ERROR')
    await expect.poll(() => lines(page)).toEqual([])
    await select(page, '全部')
    await expect.poll(() => lines(page)).toHaveLength(startUp.length)

    const first = join(dir, '日志 一.txt')
    await front.control('dialogs', { answers: [[first]] })
    await page.getByRole('button', { name: '导出' }).click()
    await expect.poll(() => toast(page)).toBe('日志导出成功')
    // The export holds the logger's whole list: the device manager's first lines come before 程序启动.
    expect(readFileSync(first, 'utf8').split('\n')).toContainEqual(expect.stringMatching(LINE('程序启动')))
    const [save] = await recorded('dialog')
    expect(save).toMatchObject({ op: 'save', parent: 'main', filters: [{ name: 'Text', patterns: ['*.txt'] }] })
    expect(save.fileName).toMatch(/^tavrin-logs-\d{13}\.txt$/)

    await page.getByRole('button', { name: '清空' }).click()
    await expect.poll(() => lines(page)).toEqual([])
    const second = join(dir, 'after-clear.txt')
    await front.control('dialogs', { answers: [[second]] })
    await page.getByRole('button', { name: '导出' }).click()
    await expect.poll(() => page.locator('.el-message', { hasText: '日志导出成功' }).count()).toBe(2)
    expect(readFileSync(second, 'utf8')).toMatch(LINE('日志已清空'))
    expect(await lines(page)).toEqual([])
    await page.context().close()
  })

  // The newest row against what the panel shows of its entry area (the area, the card and the window).
  const lastRow = (page: Page) =>
    page.evaluate(() => {
      const rows = document.querySelectorAll('.log-entry')
      const last = rows[rows.length - 1]
      if (!last) return null
      const row = last.getBoundingClientRect()
      const area = document.querySelector('.log-area')!.getBoundingClientRect()
      const card = document.querySelector('.log-panel')!.getBoundingClientRect()
      const top = Math.max(area.top, card.top, 0)
      const bottom = Math.min(area.bottom, card.bottom, innerHeight)
      return { text: last.textContent ?? '', whole: row.top >= top - 0.5 && row.bottom <= bottom + 0.5, lines: Math.round(row.height / 18) }
    })
  const WRAPPED = '最后一行 ' + 'npm ERR! code ERESOLVE unable to resolve dependency tree; '.repeat(12)

  it('auto-scroll shows the whole newest entry, wrapped or not, and a filter change at the end stays at the end', async () => {
    const { page } = await openShell('/node')
    await page.evaluate(LOG_ENTRIES_SCRIPT)
    await page.waitForFunction(() => (window as unknown as { __startUpLogged(): boolean }).__startUpLogged())
    const log = (lines: LogLine[]) => page.evaluate((l) => (window as unknown as { __logEntries(l: LogLine[]): number }).__logEntries(l), lines)
    await log([...sessionLines(998), ['info', '项目管理', WRAPPED]])
    await expect.poll(() => lastRow(page)).toMatchObject({ text: expect.stringContaining('最后一行'), whole: true })
    expect((await lastRow(page))!.lines).toBeGreaterThan(2)
    await page.locator('.log-entry').first().scrollIntoViewIfNeeded() // the user scrolls up; a new entry brings the end back
    await log([['error', '截图', '截图失败: ' + WRAPPED]])
    await expect.poll(() => lastRow(page)).toMatchObject({ text: expect.stringContaining('截图失败'), whole: true })
    for (const [option, newest] of [
      ['WARN', /\[WARN\]\[项目管理\]/],
      ['全部', /截图失败/],
      ['INFO', /最后一行/],
      ['ERROR', /截图失败/],
      ['全部', /截图失败/],
    ] as const) {
      await select(page, option)
      await expect.poll(async () => ({ option, row: await lastRow(page) })).toMatchObject({ option, row: { text: expect.stringMatching(newest), whole: true } })
    }
    await page.context().close()
  })

  it('a cancelled save writes nothing and shows nothing', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'tavrin-log-'))
    const { page } = await openShell('/project')
    await front.control('dialogs', { answers: [null] })
    await page.getByRole('button', { name: '导出' }).click()
    await expect.poll(async () => (await recorded('dialog')).length).toBe(1)
    await page.waitForTimeout(300)
    expect(await commands()).not.toContain('plugin:fs|write_text_file')
    expect(await page.locator('.el-message').count()).toBe(0)
    expect(readdirSync(dir)).toEqual([])
    await page.context().close()
  })
})

describe('update check', () => {
  const dialog = (page: Page) => page.locator('.el-dialog', { hasText: '发现新版本' })
  const shown = (page: Page) => dialog(page).isVisible()
  const OPEN = 'plugin:shell|open'
  // The page's link opening is answered in the browser, so no real browser starts.
  const opened = { [OPEN]: { ok: true, body: null } }

  it('offers v0.1.2, shows an HTML note as text, and 下载 opens base + url', async () => {
    docs.manifest({ version: 'v0.1.2', url: '/download/tool', note: '<b>修复</b>\n  日志导出' })
    const { page, held } = await openShell('/', { answer: opened })
    await expect.poll(() => shown(page)).toBe(true)
    expect(await dialog(page).locator('.latest').innerText()).toBe('最新版本：0.1.2')
    expect(await dialog(page).locator('.note-box').evaluate((e) => [e.textContent, e.children.length])).toEqual([
      '<b>修复</b>\n  日志导出',
      0,
    ])
    await page.mouse.click(5, 5) // outside the dialog
    await page.waitForTimeout(200)
    expect(await shown(page)).toBe(true)
    await dialog(page).getByRole('button', { name: '下载' }).click()
    await expect.poll(() => shown(page)).toBe(false)
    expect(held.get(OPEN)!.map((r) => r.request().postDataJSON())).toEqual([{ path: `${docs.base}/download/tool` }])
    await page.context().close()
  })

  it.each([
    ['跳过', (page: Page) => dialog(page).getByRole('button', { name: '跳过' }).click()],
    ['Esc', (page: Page) => page.keyboard.press('Escape')],
    ['the close button', (page: Page) => dialog(page).locator('.el-dialog__headerbtn').click()],
  ])('%s closes the dialog', async (_name, close) => {
    docs.manifest({ version: '0.1.2', url: '/d' })
    const { page } = await openShell('/')
    await expect.poll(() => shown(page)).toBe(true)
    expect(await dialog(page).locator('.note-box').innerText()).toBe('暂无更新说明')
    await close(page)
    await expect.poll(() => shown(page)).toBe(false)
    await page.context().close()
  })

  it('a failed open keeps the dialog open', async () => {
    docs.manifest({ version: '0.1.2', url: '/d' })
    const { page, held } = await openShell('/', { answer: { [OPEN]: { ok: false, body: 'no handler' } } })
    await expect.poll(() => shown(page)).toBe(true)
    await dialog(page).getByRole('button', { name: '下载' }).click()
    await expect.poll(() => held.get(OPEN)?.length ?? 0).toBe(1)
    await page.waitForTimeout(300)
    expect(await shown(page)).toBe(true)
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
    const { page, manifest } = await openShell('/')
    const ended = await manifest
    if (outcome) expect(ended).toBe(outcome)
    await page.waitForTimeout(300)
    expect(docs.requests.slice(before)).toEqual([`GET ${MANIFEST}`])
    expect(await shown(page)).toBe(false)
    expect(await page.locator('.el-message').count()).toBe(0)
    await page.context().close()
  })
})

// Last: closing the window ends the test front.
describe('title bar', () => {
  it('only the bar itself is a drag region', async () => {
    const { page } = await openShell('/')
    expect(await page.locator('[data-tavrin-drag-region]').evaluateAll((els) => els.map((e) => e.tagName))).toEqual(['HEADER'])
    await page.context().close()
  })

  // Each button's tooltip under either of its texts.
  it.each<[string, string, RegExp, (page: Page) => Promise<unknown>]>([
    ['collapsing the side bar', '收起侧边栏', /侧边栏$/, (page) => button(page, '收起侧边栏').click()],
    ['expanding it again', '展开侧边栏', /侧边栏$/, (page) => button(page, '展开侧边栏').click()],
    ['the window growing (full screen)', '全屏', /全屏$/, (page) => page.setViewportSize({ width: 1600, height: 1000 })],
    ['the window shrinking', '最小化', /^最小化$/, (page) => page.setViewportSize({ width: 900, height: 600 })],
  ])('a tooltip leaves the screen after %s', async (_name, tip, texts, act) => {
    const { page } = await openShell('/')
    if (tip === '展开侧边栏') {
      await button(page, '收起侧边栏').click()
      await expect.poll(() => button(page, '展开侧边栏').count()).toBe(1)
    }
    // A tooltip on screen: displayed, with a box inside the visible area.
    const shown = () =>
      page.locator('.el-popper').evaluateAll(
        (els, source) =>
          els.some((e) => {
            const r = e.getBoundingClientRect()
            const onScreen = r.width > 0 && r.right > 0 && r.left < innerWidth && r.bottom > 0 && r.top < innerHeight
            return new RegExp(source).test((e.textContent ?? '').trim()) && getComputedStyle(e).display !== 'none' && onScreen
          }),
        texts.source,
      )
    await button(page, tip).hover()
    await expect.poll(shown).toBe(true)
    await act(page)
    await expect.poll(shown, { timeout: 10_000 }).toBe(false)
    await page.context().close()
  })

  it('sends the window commands; full screen twice returns to the window; only 确定 closes', async () => {
    const { page } = await openShell('/')
    await button(page, '最小化').click()
    await button(page, '置顶').click()
    await expect.poll(() => button(page, '取消置顶').count()).toBe(1)
    await button(page, '全屏').click()
    await expect.poll(() => button(page, '退出全屏').count()).toBe(1)
    await button(page, '退出全屏').click()
    await expect.poll(() => button(page, '全屏').count()).toBe(1)

    const box = page.locator('.el-message-box')
    await button(page, '关闭').click()
    await expect.poll(() => box.locator('.el-message-box__message').innerText()).toBe('确定要退出程序吗？')
    expect(await box.locator('.el-message-box__title').innerText()).toBe('提示')
    await box.getByRole('button', { name: '取消' }).click()
    await expect.poll(() => box.isVisible()).toBe(false)
    await button(page, '关闭').click()
    await expect.poll(() => box.isVisible()).toBe(true)
    await page.keyboard.press('Escape')
    await expect.poll(() => box.isVisible()).toBe(false)
    await page.waitForTimeout(200)
    expect((await recorded('window')).map((c) => c.op)).not.toContain('close')

    expect((await recorded('window')).map((c) => [c.op, c.label, c.value])).toEqual([
      ['minimize', 'main', undefined],
      ['setAlwaysOnTop', 'main', true],
      ['isFullscreen', 'main', undefined],
      ['setFullscreen', 'main', true],
      ['isFullscreen', 'main', undefined],
      ['setFullscreen', 'main', false],
    ])

    // The front ends, with 0, when its one window closes.
    const ended = new Promise((resolve) => front.process.once('exit', resolve))
    await button(page, '关闭').click()
    await box.getByRole('button', { name: '确定' }).click()
    expect(await ended).toBe(0)
    await page.context().close()
  })
})

describe('update check with the server down', () => {
  it('gives no dialog', async () => {
    await docs.close()
    const { page, manifest } = await openShell('/')
    expect(await manifest).toBe('failed')
    await page.waitForTimeout(300)
    expect(await page.locator('.el-dialog', { hasText: '发现新版本' }).isVisible()).toBe(false)
    await page.context().close()
  })
})
