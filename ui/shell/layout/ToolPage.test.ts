// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { h, nextTick } from 'vue'
import ToolPage from './ToolPage.vue'
import { Logger } from '../log/logger'
import { LogStore } from '../log/logStore'
import { serviceProvisions } from '@ui/services'
import { FakeBridge } from '@ui/host/testing/fakeBridge'
import { mountShell } from '../testing/mountShell'

const quiet = { log() {}, warn() {}, error() {} }

function setup(props: { resizableLog?: boolean; workMinHeight?: number } = {}, toolbar = true) {
  new FakeBridge().install()
  const logStore = new LogStore(new Logger({ now: () => new Date(), console: quiet }))
  const wrapper = mountShell(ToolPage, {
    props,
    slots: { default: () => h('p', { class: 'work' }, '工作区'), ...(toolbar ? { toolbar: () => h('button', '截图') } : {}) },
    global: { provide: serviceProvisions({ logStore }) },
  })
  // jsdom lays nothing out: the work area above the log is 400 px high.
  Object.defineProperty(wrapper.get('.tool-work').element, 'offsetHeight', { configurable: true, get: () => 400 })
  const logHeight = () => (wrapper.get('.tool-log').element as HTMLElement).style.height
  return { wrapper, logHeight }
}

beforeEach(() => {
  document.body.innerHTML = ''
})
afterEach(() => FakeBridge.uninstall())

describe('ToolPage', () => {
  it('puts the toolbar, the work area and the log panel in that order; the log fixed at 200 px', () => {
    const { wrapper, logHeight } = setup()
    expect(wrapper.findAll('.tool-page > div').map((e) => e.classes()[0])).toEqual(['tool-toolbar', 'tool-work', 'tool-log'])
    expect(wrapper.get('.tool-toolbar').text()).toBe('截图')
    expect(wrapper.get('.tool-work .work').text()).toBe('工作区')
    expect(wrapper.find('.tool-log .log-panel').exists()).toBe(true)
    expect(wrapper.find('[role="separator"]').exists()).toBe(false)
    expect(logHeight()).toBe('200px')
  })

  it('without a toolbar slot there is no toolbar row', () => {
    const { wrapper } = setup({}, false)
    expect(wrapper.find('.tool-toolbar').exists()).toBe(false)
  })

  it.each<[string, number[], string]>([
    ['1 px up is 1 px taller', [499], '201px'],
    ['follows the pointer both ways', [470, 440, 520], '180px'],
    ['stops at 50 px', [500 + 150, 500 + 400], '50px'],
    ['the floor keeps the press as the origin', [900, 640], '60px'],
    ['stops where the work area is used up', [500 - 399, 500 - 401, 500 - 1000], '600px'],
    ['the ceiling keeps the press as the origin', [0, 480], '220px'],
  ])('resizable: %s', async (_name, moves, want) => {
    const { wrapper, logHeight } = setup({ resizableLog: true })
    const divider = wrapper.get('[role="separator"]')
    await divider.trigger('pointerdown', { pointerId: 1, screenY: 500 })
    for (const screenY of moves) await divider.trigger('pointermove', { pointerId: 1, screenY })
    await nextTick()
    expect(logHeight()).toBe(want)
  })

  it('only the main button drags, and its press selects no text', async () => {
    const { wrapper, logHeight } = setup({ resizableLog: true })
    const divider = wrapper.get('[role="separator"]')
    await divider.trigger('pointerdown', { pointerId: 1, screenY: 500, button: 2 })
    await divider.trigger('pointermove', { pointerId: 1, screenY: 400 })
    expect(logHeight()).toBe('200px')
    const press = new PointerEvent('pointerdown', { pointerId: 1, screenY: 500, button: 0, cancelable: true })
    divider.element.dispatchEvent(press)
    expect(press.defaultPrevented).toBe(true)
  })

  it.each<[string, number[], string]>([
    ['1 px up is 1 px taller than shown', [499], '141px'],
    ['1 px down is 1 px shorter than shown', [501], '139px'],
    ['the ceiling counts from the height shown', [0], '540px'],
  ])('a log given way to the work area (shown 140 px of 200) drags from what shows: %s', async (_name, moves, want) => {
    const { wrapper, logHeight } = setup({ resizableLog: true, workMinHeight: 400 })
    Object.defineProperty(wrapper.get('.tool-log').element, 'offsetHeight', { configurable: true, get: () => 140 })
    expect(wrapper.get('.tool-page').classes()).not.toContain('log-dragged')
    const divider = wrapper.get('[role="separator"]')
    await divider.trigger('pointerdown', { pointerId: 1, screenY: 500 })
    for (const screenY of moves) await divider.trigger('pointermove', { pointerId: 1, screenY })
    await nextTick()
    expect(logHeight()).toBe(want)
    // Once dragged, the log keeps the height it was given whatever the window.
    expect(wrapper.get('.tool-page').classes()).toContain('log-dragged')
  })

  it('moves after the release change nothing; a new press starts from the current height', async () => {
    const { wrapper, logHeight } = setup({ resizableLog: true })
    const divider = wrapper.get('[role="separator"]')
    await divider.trigger('pointerdown', { pointerId: 1, screenY: 500 })
    await divider.trigger('pointermove', { pointerId: 1, screenY: 450 })
    await divider.trigger('pointerup', { pointerId: 1, screenY: 450 })
    await divider.trigger('pointermove', { pointerId: 1, screenY: 100 })
    expect(logHeight()).toBe('250px')
    await divider.trigger('pointerdown', { pointerId: 1, screenY: 300 })
    await divider.trigger('pointermove', { pointerId: 1, screenY: 310 })
    await nextTick()
    expect(logHeight()).toBe('240px')
  })
})
