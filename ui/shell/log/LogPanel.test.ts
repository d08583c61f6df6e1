// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import LogPanel from './LogPanel.vue'
import { Logger } from './logger'
import { LogStore } from './logStore'
import { serviceProvisions } from '@ui/services'
import { FakeBridge, settle } from '@ui/host/testing/fakeBridge'
import { mountShell, toasts } from '../testing/mountShell'

const quiet = { log() {}, warn() {}, error() {} }

function setup() {
  // The store's frame, run by the test: `frame()` draws what was logged since the last one.
  const frames: Array<() => void> = []
  const store = new LogStore(new Logger({ now: () => new Date('2026-01-01T09:05:03'), console: quiet }), (action) => void frames.push(action))
  const frame = async () => {
    for (const action of frames.splice(0)) action()
    await nextTick()
  }
  const bridge = new FakeBridge().install()
  const wrapper = mountShell(LogPanel, { global: { provide: serviceProvisions({ logStore: store }) } })
  const lines = () => wrapper.findAll('.log-entry').map((e) => e.text())
  // Through the control, as the user does: open the select, click the option.
  const choose = async (label: string) => {
    await wrapper.get('.log-actions .el-select__wrapper').trigger('click')
    await nextTick()
    const option = [...document.querySelectorAll<HTMLElement>('.el-select-dropdown__item')].find((o) => o.textContent?.trim() === label)
    if (!option) throw new Error(`no option ${label}`)
    option.click()
    await nextTick()
  }
  return { store, bridge, wrapper, lines, choose, frame }
}

beforeEach(() => {
  document.body.innerHTML = ''
})
afterEach(() => FakeBridge.uninstall())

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

  it('at the cap a new entry drops the first row and keeps the others as they are', async () => {
    const { store, wrapper, frame } = setup()
    for (let i = 1; i < 1000; i++) store.info('t', String(i))
    await frame()
    const rows = () => wrapper.findAll('.log-entry').map((e) => e.element)
    const before = rows()
    store.info('t', 'new')
    await frame()
    const after = rows()
    expect(after).toHaveLength(1000)
    expect(after.slice(0, 999)).toEqual(before.slice(1))
    expect(after.slice(0, 999).every((row, i) => row === before[i + 1])).toBe(true)
    expect(after[999].textContent).toContain('new')
  })

  it('scrolls to the end on every new entry, also at the 1000 cap', async () => {
    const { store, wrapper, frame } = setup()
    for (let i = 0; i < 999; i++) store.info('t', String(i))
    await frame()
    const area = wrapper.find('.log-area').element as HTMLElement
    let height = 5000
    Object.defineProperty(area, 'scrollHeight', { get: () => height })
    for (const _ of [1, 2]) {
      area.scrollTop = 0
      height += 1
      store.info('t', 'at cap')
      await frame()
      await nextTick()
      expect(store.getLogs()).toHaveLength(1000)
      expect(area.scrollTop).toBe(height)
    }
  })

  it.each([
    ['at the end stays at the end', 301 * 20, 300 * 20],
    ['scrolled up stays where it was', 1200, 1200],
  ])('a filter change %s', async (_name, scrolledTo, after) => {
    const { store, wrapper, choose, frame } = setup()
    for (let i = 0; i < 300; i++) store.error('t', String(i))
    await frame()
    const area = wrapper.find('.log-area').element as HTMLElement
    // Rows 20 px high, the area none: the end is at the rows' height.
    Object.defineProperty(area, 'scrollHeight', { get: () => wrapper.findAll('.log-entry').length * 20 })
    area.scrollTop = scrolledTo
    await choose('ERROR')
    await nextTick()
    expect(wrapper.findAll('.log-entry')).toHaveLength(300)
    expect(area.scrollTop).toBe(after)
  })
})
