// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import LogPanel from './LogPanel.vue'
import { Logger } from './logger'
import { LogStore } from './logStore'
import { serviceProvisions } from '@ui/services'
import { FakeBridge, settle } from '@ui/host/testing/fakeBridge'
import { mountShell, toasts } from '../testing/mountShell'
import { keptAlive } from '../testing/keptAlive'
import { layOutScrollAreas } from '../testing/scrollArea'

const quiet = { log() {}, warn() {}, error() {} }

// The entry area is 230 px high: rows (18 px as estimated, jsdom measures none) 5 px
// apart after 10 px of padding, so about ten are in view.
const AREA = { height: 230 }
let undoLayout = () => {}

function setup(root = LogPanel as object) {
  // The store's frame, run by the test: `frame()` draws what was logged since the last one.
  const frames: Array<() => void> = []
  const store = new LogStore(new Logger({ now: () => new Date('2026-01-01T09:05:03'), console: quiet }), (action) => void frames.push(action))
  const frame = async () => {
    for (const action of frames.splice(0)) action()
    await nextTick()
  }
  const bridge = new FakeBridge().install()
  const wrapper = mountShell(root, { global: { provide: serviceProvisions({ logStore: store }) } })
  const lines = () => wrapper.findAll('.log-entry').map((e) => e.text())
  const area = () => wrapper.get('.log-area').element as HTMLElement
  const atEnd = () => area().scrollTop === area().scrollHeight - area().clientHeight
  // Through the control, as the user does: open the select, click the option.
  const choose = async (label: string) => {
    await wrapper.get('.log-actions .el-select__wrapper').trigger('click')
    await nextTick()
    const option = [...document.querySelectorAll<HTMLElement>('.el-select-dropdown__item')].find((o) => o.textContent?.trim() === label)
    if (!option) throw new Error(`no option ${label}`)
    option.click()
    await nextTick()
  }
  return { store, bridge, wrapper, lines, choose, frame, area, atEnd }
}

beforeEach(() => {
  document.body.innerHTML = ''
  undoLayout = layOutScrollAreas('.log-area', AREA)
})
afterEach(() => {
  FakeBridge.uninstall()
  undoLayout()
})

describe('LogPanel', () => {
  it('shows entries in their colours, filtered by level', async () => {
    const { store, wrapper, lines, choose, frame } = setup()
    store.warn('设备连接', '断开')
    store.error('截图', '失败')
    await frame()
    expect(lines()).toEqual(['[09:05:03][INFO][系统]程序启动', '[09:05:03][WARN][设备连接]断开', '[09:05:03][ERROR][截图]失败'])
    expect(wrapper.findAll('.log-entry').map((e) => e.attributes('style'))).toEqual([
      'color: rgb(64, 158, 255);',
      'color: rgb(230, 162, 60);',
      'color: rgb(245, 108, 108);',
    ])
    for (const [option, want] of [
      ['ERROR', ['[09:05:03][ERROR][截图]失败']],
      ['WARN', ['[09:05:03][WARN][设备连接]断开']],
      ['INFO', ['[09:05:03][INFO][系统]程序启动']],
      ['全部', 3],
    ] as const) {
      await choose(option)
      if (typeof want === 'number') expect(lines()).toHaveLength(want)
      else expect(lines()).toEqual(want)
    }
    store.clear()
    await frame()
    await choose('ERROR')
    expect(lines()).toEqual([])
  })

  it('clear empties the panel, keeps showing new entries and toasts', async () => {
    const { store, wrapper, lines, frame } = setup()
    await wrapper.findAll('button')[1].trigger('click')
    await frame()
    expect(lines()).toEqual([])
    expect(toasts()).toContain('日志已清空')
    store.info('项目管理', '新的')
    await frame()
    expect(lines()).toEqual(['[09:05:03][INFO][项目管理]新的'])
  })

  const fail = (text: string) => (): unknown => {
    throw text
  }
  it.each<[string, () => unknown, () => unknown, string[], string | null]>([
    ['chosen path', () => '/tmp/out.txt', () => null, ['plugin:dialog|save', 'plugin:fs|write_text_file'], '日志导出成功'],
    ['cancelled', () => null, () => null, ['plugin:dialog|save'], null],
    ['dialog fails', fail('dialog broke'), () => null, ['plugin:dialog|save'], '导出日志失败: dialog broke'],
    ['write fails', () => '/x', fail('forbidden path: /x'), ['plugin:dialog|save', 'plugin:fs|write_text_file'], '导出日志失败: forbidden path: /x'],
  ])('export: %s', async (_name, dialog, write, commands, toast) => {
    const { bridge, wrapper } = setup()
    bridge.answer('plugin:dialog|save', dialog).answer('plugin:fs|write_text_file', write)
    await wrapper.findAll('button')[0].trigger('click')
    await settle()
    expect(bridge.commands()).toEqual(commands)
    expect(toasts()).toEqual(toast ? [toast] : [])
    const options = (bridge.sent[0].args as { options: { defaultPath: string; filters: unknown } }).options
    expect(options.defaultPath).toMatch(/^tavrin-logs-\d{13}\.txt$/)
    expect(options.filters).toEqual([{ name: 'Text', extensions: ['txt'] }])
  })

  it('export takes the text once the path is chosen', async () => {
    const { store, bridge, wrapper } = setup()
    let choose!: (path: string) => void
    bridge.answer('plugin:dialog|save', () => new Promise((resolve) => (choose = resolve)))
    await wrapper.findAll('button')[0].trigger('click')
    store.info('系统', '对话框打开时')
    choose('/tmp/out.txt')
    await settle()
    const body = new TextDecoder().decode(bridge.sent[1].args as Uint8Array)
    expect(body).toBe('[09:05:03] [INFO] [系统] 程序启动\n[09:05:03] [INFO] [系统] 对话框打开时')
  })

  it('lines logged between two frames reach the panel together, while the store is exact at once', async () => {
    const { store, lines, frame } = setup()
    await frame()
    store.info('t', 'a')
    store.warn('t', 'b')
    expect(store.getLogs().map((e) => e.content)).toEqual(['程序启动', 'a', 'b'])
    await nextTick()
    expect(lines()).toEqual(['[09:05:03][INFO][系统]程序启动'])
    await frame()
    expect(lines()).toEqual(['[09:05:03][INFO][系统]程序启动', '[09:05:03][INFO][t]a', '[09:05:03][WARN][t]b'])
  })

  it('at the cap a new entry drops the first entry and keeps the rows in view as they are', async () => {
    const { store, wrapper, lines, frame } = setup()
    for (let i = 1; i < 1000; i++) store.info('t', String(i))
    await frame()
    await vi.waitFor(() => expect(lines().at(-1)).toBe('[09:05:03][INFO][t]999'))
    const rows = () => new Map(wrapper.findAll('.log-entry').map((e) => [e.text(), e.element]))
    const before = rows()
    store.info('t', 'new')
    await frame()
    await vi.waitFor(() => expect(lines().at(-1)).toBe('[09:05:03][INFO][t]new'))
    expect(store.getLogs()).toHaveLength(1000)
    expect(store.getLogs()[0].content).toBe('1')
    const after = rows()
    // Only the rows in view and a few beyond are in the page, keyed by entry.
    expect(after.size).toBeLessThan(30)
    const kept = [...after].filter(([text]) => before.has(text))
    expect(kept.length).toBeGreaterThan(5)
    expect(kept.every(([text, row]) => before.get(text) === row)).toBe(true)
  })

  it.each([
    ['below the cap', 10],
    ['at the 1000 cap', 999],
  ])('a new entry %s brings a view scrolled up back to the end', async (_name, count) => {
    const { store, frame, area, atEnd, lines } = setup()
    for (let i = 0; i < count; i++) store.info('t', String(i))
    await frame()
    for (const content of ['a', 'b']) {
      area().scrollTop = 0
      await settle()
      store.info('t', content)
      await frame()
      await vi.waitFor(() => {
        expect(atEnd()).toBe(true)
        expect(lines().at(-1)).toBe(`[09:05:03][INFO][t]${content}`)
      })
    }
  })

  it.each([
    ['at the end stays at the end', () => Infinity, true],
    ['scrolled up stays where it was', () => 1200, false],
  ])('a filter change %s', async (_name, scrollTo, endAfter) => {
    const { store, choose, frame, area, atEnd, lines } = setup()
    for (let i = 0; i < 300; i++) store.error('t', String(i))
    for (let i = 0; i < 100; i++) store.info('t', `i${i}`)
    await frame()
    // The user scrolls once the view has come to rest at the end.
    await vi.waitFor(() => expect(lines().at(-1)).toBe('[09:05:03][INFO][t]i99'))
    await new Promise((r) => setTimeout(r, 200))
    area().scrollTop = scrollTo()
    await vi.waitFor(() => expect(atEnd()).toBe(scrollTo() === Infinity))
    const top = area().scrollTop
    await choose('ERROR')
    await vi.waitFor(() => expect(lines().length).toBeGreaterThan(0))
    await settle()
    if (endAfter) await vi.waitFor(() => expect([atEnd(), lines().at(-1)]).toEqual([true, '[09:05:03][ERROR][t]299']))
    else expect(area().scrollTop).toBe(top)
  })

  it('inside a kept page: hidden, it draws nothing; shown again, it starts at "全部" and at the newest entry', async () => {
    const page = keptAlive(defineComponent({ name: 'Page', render: () => h(LogPanel) }))
    const { store, frame, wrapper, lines, choose, atEnd } = setup(page.root)
    for (let i = 0; i < 50; i++) store.warn('t', String(i))
    await frame()
    await choose('WARN')
    await vi.waitFor(() => expect(lines().at(-1)).toBe('[09:05:03][WARN][t]49'))
    const panel = wrapper.findComponent(LogPanel)
    await page.show(false)
    await settle()
    const drawn = panel.html()
    store.warn('t', 'while hidden')
    store.info('t', 'while hidden')
    await frame()
    await settle()
    expect(panel.html()).toBe(drawn)
    await page.show(true)
    // The newest entry is an INFO one: it shows only without the WARN filter.
    await vi.waitFor(() => {
      expect(lines().at(-1)).toBe('[09:05:03][INFO][t]while hidden')
      expect(atEnd()).toBe(true)
    })
  })
})
