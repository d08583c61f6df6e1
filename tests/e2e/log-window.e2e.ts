import { mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { LOG_ENTRIES_SCRIPT, sessionLines } from './support/logEntries'
import { probeFixture } from './support/probeFixture'

// The log panel in the real WebKitGTK window, with the log full: after auto-scroll on
// the image and node pages, after a filter change and after the window changes size, the whole
// newest row lies inside what the panel shows; only the rows in view are in the page,
// yet scrolling through shows every entry once and in order; line breaks of an entry
// show as lines and a word too long for a line wraps; the entry area has a classic
// scrollbar (an overlay one keeps WebKit's compositor drawing while idle). Screenshots
// at 1280 × 720 and 900 × 600 are kept in build/screenshots/.

const SHOTS = fileURLToPath(new URL('../../build/screenshots/', import.meta.url))

const probe = probeFixture()

const WRAPPED = '最后一行 ' + 'npm ERR! code ERESOLVE unable to resolve dependency tree; '.repeat(12)
const LINES = 'npm ERR! code ERESOLVE\nnpm ERR! ERESOLVE unable to resolve dependency tree\nnpm ERR! Found: vue@3.5.0'
const LONG_WORD = 'x'.repeat(600)

// The page reports each state, then waits for the test's go file before the next.
const script = (go: string) => `
  ${LOG_ENTRIES_SCRIPT}
  const rowLines = (row) => Math.round(row.getBoundingClientRect().height / 18)
  const lastRow = () => {
    const rows = document.querySelectorAll('.log-entry')
    const last = rows[rows.length - 1]
    const row = last.getBoundingClientRect()
    const area = document.querySelector('.log-area').getBoundingClientRect()
    const card = document.querySelector('.log-panel').getBoundingClientRect()
    const top = Math.max(area.top, card.top, 0)
    const bottom = Math.min(area.bottom, card.bottom, innerHeight)
    // A row taller than the view (a long entry in a low window) fills it, its end shown
    // above the list's 10-px end padding.
    const fits = row.height <= bottom - top - 10 + 0.5
    const whole = fits
      ? row.top >= top - 0.5 && row.bottom <= bottom + 0.5
      : row.top <= top + 0.5 && row.bottom <= bottom + 0.5 && row.bottom >= bottom - 10.5
    return { text: last.textContent, whole, lines: rowLines(last) }
  }
  // Until the view has been still for a few frames, as the user sees it.
  const settled = async () => {
    let last = ''
    for (let still = 0, n = 0; still < 3 && n < 200; n++) {
      await frame()
      const area = document.querySelector('.log-area')
      const now = area.scrollTop + '/' + area.scrollHeight + '/' + lastRow().text
      still = now === last ? still + 1 : 0
      last = now
    }
    return lastRow()
  }
  const choose = async (label) => {
    document.querySelector('.log-actions .el-select__wrapper').click()
    await until(() => byText('.el-select-dropdown__item', label)?.offsetParent, 5000)
    byText('.el-select-dropdown__item', label).click()
    return settled()
  }
  const open = async (menu, marker) => {
    byText('.el-menu-item', menu).click()
    await until(() => document.querySelector(marker) && document.querySelector('.log-area'), 20000)
    return settled()
  }
  // Every entry the store holds, read from the rows while scrolling from top to bottom.
  const walk = async () => {
    const area = document.querySelector('.log-area')
    const seen = new Map()
    area.scrollTop = 0
    for (let guard = 0; guard < 2000; guard++) {
      await frame()
      await frame()
      for (const row of document.querySelectorAll('.log-entry')) seen.set(Number(row.dataset.index), row.textContent)
      if (area.scrollTop + area.clientHeight >= area.scrollHeight - 1) break
      area.scrollTop += area.clientHeight
    }
    const want = window.__logStore().getLogs().map((e) => '[' + e.time + '][' + e.level.toUpperCase() + '][' + e.tag + ']' + e.content)
    const got = [...seen.keys()].sort((a, b) => a - b).map((i) => seen.get(i))
    return { same: JSON.stringify(got) === JSON.stringify(want), got: got.length, want: want.length }
  }
  const reportStep = async (step, data) => {
    await report({ step, ...data })
    const file = ${JSON.stringify(go)} + '-' + step
    await until(() => window.__TAVRIN_BRIDGE__.invoke('plugin:fs|exists', { path: file }), 60000, 'the go for ' + step)
  }
  onPage('DOMContentLoaded', async () => {
    await until(() => window.PAGE_LOADED, 20000)
    await open('节点', '.node-tool')
    await until(() => window.__startUpLogged(), 20000)
    const out = {}
    window.__logEntries([...${JSON.stringify(sessionLines(998))}, ['info', '项目管理', ${JSON.stringify(WRAPPED)}]])
    await until(() => lastRow().text.includes('最后一行'), 10000)
    out.appended = await settled()
    out.rowsInPage = document.querySelectorAll('.log-entry').length
    out.entries = window.__logStore().getLogs().length
    const area = document.querySelector('.log-area')
    out.scrollbar = area.offsetWidth - area.clientWidth
    area.scrollTop = 0
    await settled()
    window.__logEntries([['error', '截图', '截图失败: ' + ${JSON.stringify(WRAPPED)}]])
    await until(() => lastRow().text.includes('截图失败'), 10000)
    out.afterScrollUp = await settled()
    out.filters = []
    for (const option of ['WARN', '全部', 'INFO', '全部']) out.filters.push([option, await choose(option)])
    out.walk = await walk()
    window.__logEntries([['info', '项目管理', ${JSON.stringify(LINES)}]])
    await until(() => lastRow().text.includes('Found'), 10000)
    out.lineBreaks = await settled()
    window.__logEntries([['info', '项目管理', ${JSON.stringify(LONG_WORD)}]])
    await until(() => lastRow().text.includes('xxxx'), 10000)
    out.longWord = { ...(await settled()), overflow: area.scrollWidth - area.clientWidth }
    // Each tool page: opening it shows the newest entry whole; a new one as well.
    out.pages = []
    // (The project page's check is in pages-window.e2e.ts, which gives npm a home of its own.)
    for (const [menu, marker] of [['图色', '.main-canvas'], ['节点', '.node-tool']]) {
      const opened = await open(menu, marker)
      window.__logEntries([['warn', '设备连接', menu + ' 页 ' + ${JSON.stringify(WRAPPED)}]])
      await until(() => lastRow().text.includes(menu + ' 页'), 10000)
      out.pages.push([menu, opened.whole, await settled()])
    }
    await reportStep('filled', { ...out, size: [innerWidth, innerHeight] })
    // The test changes the window's size: as large as the screen (maximised), 900 × 600, back.
    for (const [step, width, height] of [['large', 1600, 1000], ['small', 900, 600], ['restored', 1280, 720]]) {
      await until(() => innerWidth === width && innerHeight === height, 20000)
      await reportStep(step, { size: [innerWidth, innerHeight], last: await settled() })
    }
    await report({ step: 'done' })
  })
`

describe('log panel in the real window', () => {
  it('keeps the whole newest row in view through page changes, filters and size changes; every entry once, in order', async () => {
    const work = mkdtempSync(join(tmpdir(), 'tavrin-log-window-'))
    const go = join(work, 'go')
    probe.start(script(go))
    // A report from the page carrying an error fails the test with it.
    const next = async (step: string) => {
      const data = await probe.report(120_000)
      expect(data.step).toBe(step)
      return data
    }
    const whole = (text: string) => expect.objectContaining({ text: expect.stringContaining(text), whole: true })

    const data = await next('filled')
    expect(data.size).toEqual([1280, 720])
    expect(data.appended).toMatchObject({ text: expect.stringContaining('最后一行'), whole: true })
    expect(data.appended.lines).toBeGreaterThan(2)
    expect(data.entries).toBe(1000)
    expect(data.rowsInPage).toBeLessThan(60)
    expect(data.scrollbar).toBeGreaterThan(0)
    expect(data.afterScrollUp).toMatchObject({ text: expect.stringContaining('截图失败'), whole: true })
    expect(data.filters).toEqual([
      ['WARN', whole('[WARN]')],
      ['全部', whole('截图失败')],
      ['INFO', whole('最后一行')],
      ['全部', whole('截图失败')],
    ])
    expect(data.walk).toEqual({ same: true, got: 1000, want: 1000 })
    expect(data.lineBreaks).toMatchObject({ whole: true, lines: 3 })
    expect(data.longWord).toMatchObject({ whole: true, overflow: 0 })
    expect(data.longWord.lines).toBeGreaterThan(2)
    expect(data.pages).toEqual([
      ['图色', true, whole('图色 页')],
      ['节点', true, whole('节点 页')],
    ])
    const window = await probe.window()
    // Fails on a picture too small to show a page.
    const shot = (name: string) => window.screenshot(`${SHOTS}${name}`)
    shot('log-node-1280x720.png')
    writeFileSync(`${go}-filled`, '')

    for (const [step, width, height] of [['large', 1600, 1000], ['small', 900, 600], ['restored', 1280, 720]] as const) {
      window.resize(width, height)
      const sized = await next(step)
      expect(sized).toMatchObject({ size: [width, height], last: whole('节点 页') })
      if (step === 'small') shot('log-node-900x600.png')
      writeFileSync(`${go}-${step}`, '')
    }
    // Once the page has stopped asking the host for its go files.
    await next('done')
    const code = await probe.stop()
    const { stderr } = await probe.probe.exit
    expect({ code, signal: probe.probe.process.signalCode }, stderr).toEqual({ code: 0, signal: null })
  }, 240_000)
})
