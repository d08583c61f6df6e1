import { describe, expect, it } from 'vitest'
import { LOG_ENTRIES_SCRIPT, sessionLines } from './support/logEntries'
import { probeFixture } from './support/probeFixture'

// The log panel in the real WebKitGTK window: after auto-scroll and after a filter
// change the whole newest row lies inside what the panel shows, and the entry area
// has a classic scrollbar (an overlay one keeps WebKit's compositor drawing while idle).

const probe = probeFixture()

const WRAPPED = '最后一行 ' + 'npm ERR! code ERESOLVE unable to resolve dependency tree; '.repeat(12)

const script = `
  ${LOG_ENTRIES_SCRIPT}
  const lastRow = () => {
    const rows = document.querySelectorAll('.log-entry')
    const last = rows[rows.length - 1]
    const row = last.getBoundingClientRect()
    const area = document.querySelector('.log-area').getBoundingClientRect()
    const card = document.querySelector('.log-panel').getBoundingClientRect()
    const top = Math.max(area.top, card.top, 0)
    const bottom = Math.min(area.bottom, card.bottom, innerHeight)
    return { text: last.textContent, whole: row.top >= top - 0.5 && row.bottom <= bottom + 0.5, lines: Math.round(row.height / 18) }
  }
  // Two frames after the change, so the view has been drawn as the user sees it.
  const settled = async () => { await frame(); await frame(); return lastRow() }
  const choose = async (label) => {
    document.querySelector('.log-actions .el-select__wrapper').click()
    await until(() => byText('.el-select-dropdown__item', label)?.offsetParent, 5000)
    byText('.el-select-dropdown__item', label).click()
    return settled()
  }
  onPage('DOMContentLoaded', async () => {
    const out = {}
    await until(() => window.PAGE_LOADED, 20000)
    byText('.el-menu-item', '节点').click()
    out.page = !!(await until(() => document.querySelector('.log-area'), 20000))
    out.startUp = await until(() => window.__startUpLogged(), 20000)
    window.__logEntries([...${JSON.stringify(sessionLines(998))}, ['info', '项目管理', ${JSON.stringify(WRAPPED)}]])
    await until(() => document.querySelectorAll('.log-entry').length >= 1000, 10000)
    out.appended = await settled()
    const area = document.querySelector('.log-area')
    out.scrollbar = area.offsetWidth - area.clientWidth
    area.scrollTop = 0
    window.__logEntries([['error', '截图', '截图失败: ' + ${JSON.stringify(WRAPPED)}]])
    await until(() => lastRow().text.includes('截图失败'), 10000)
    out.afterScrollUp = await settled()
    out.filters = []
    for (const option of ['WARN', '全部', 'INFO', '全部']) out.filters.push([option, await choose(option)])
    await report(out)
  })
`

describe('log panel in the real window', () => {
  it('shows the whole newest row after auto-scroll and after filter changes, with a classic scrollbar', async () => {
    probe.start(script)
    const data = await probe.report(90_000)
    await probe.screenshot('test-artifacts/log-window.png')
    expect(data).toMatchObject({ page: true, startUp: true })
    expect(data.appended).toMatchObject({ text: expect.stringContaining('最后一行'), whole: true })
    expect(data.appended.lines).toBeGreaterThan(2)
    expect(data.scrollbar).toBeGreaterThan(0)
    expect(data.afterScrollUp).toMatchObject({ text: expect.stringContaining('截图失败'), whole: true })
    expect(data.filters).toEqual([
      ['WARN', expect.objectContaining({ text: expect.stringContaining('[WARN]'), whole: true })],
      ['全部', expect.objectContaining({ text: expect.stringContaining('截图失败'), whole: true })],
      ['INFO', expect.objectContaining({ text: expect.stringContaining('最后一行'), whole: true })],
      ['全部', expect.objectContaining({ text: expect.stringContaining('截图失败'), whole: true })],
    ])
    expect(await probe.stop()).toBe(0)
  })
})
