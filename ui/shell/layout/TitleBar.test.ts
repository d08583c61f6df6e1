// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createMemoryHistory } from 'vue-router'
import * as Icons from '@element-plus/icons-vue'
import TitleBar from './TitleBar.vue'
import { createAppRouter } from '../router'
import { DRAG_REGION_ATTRIBUTE } from '@ui/host/window'
import { FakeBridge, settle } from '@ui/host/testing/fakeBridge'
import { mountShell } from '../testing/mountShell'

vi.mock('@ui/host/page', () => ({ reloadPage: vi.fn() }))

async function setup(sidebarCollapsed = false) {
  const bridge = new FakeBridge().install()
  let fullscreen = false
  bridge
    .answer('plugin:window|is_fullscreen', () => fullscreen)
    .answer('plugin:window|set_fullscreen', (args) => {
      fullscreen = (args as { value: boolean }).value
      return null
    })
  const router = createAppRouter(createMemoryHistory())
  await router.push('/node')
  const wrapper = mountShell(TitleBar, { props: { sidebarCollapsed }, global: { plugins: [router] } })
  const press = async (label: string) => {
    await wrapper.get(`[aria-label="${label}"]`).trigger('click')
    await settle()
  }
  const labels = () => wrapper.findAll('[role="button"]').map((b) => b.attributes('aria-label'))
  const icons = () =>
    wrapper
      .findAll('[role="button"]')
      .map((b) => Object.entries(Icons).find(([, icon]) => b.findComponent(icon).exists())?.[0])
  return { bridge, wrapper, router, press, labels, icons }
}

beforeEach(() => {
  document.body.innerHTML = ''
})
afterEach(() => FakeBridge.uninstall())

describe('TitleBar', () => {
  it.each([
    [false, '收起侧边栏'],
    [true, '展开侧边栏'],
  ])('collapsed %s: toggle reads %s and emits toggleSidebar', async (collapsed, label) => {
    const { wrapper, press, labels } = await setup(collapsed)
    expect(labels()).toEqual([label, '主页', '刷新', '最小化', '置顶', '全屏', '关闭'])
    await press(label)
    expect(wrapper.emitted('toggleSidebar')).toHaveLength(1)
  })

  it('only the bar root carries the drag region', async () => {
    const { wrapper } = await setup()
    expect(wrapper.get('header').attributes(DRAG_REGION_ATTRIBUTE)).toBe('')
    expect(wrapper.findAll(`[${DRAG_REGION_ATTRIBUTE}]`)).toHaveLength(1)
  })

  it.each([
    [false, [], ['Fold', 'HomeFilled', 'Refresh', 'Minus', 'Unlock', 'FullScreen', 'Close']],
    [true, ['置顶', '全屏'], ['Expand', 'HomeFilled', 'Refresh', 'Minus', 'Lock', 'CopyDocument', 'Close']],
  ])('collapsed %s, after pressing %j: icons %j', async (collapsed, pressed, want) => {
    const { press, icons } = await setup(collapsed)
    for (const label of pressed) await press(label)
    expect(icons()).toEqual(want)
  })

  it('pin, full screen twice and minimise reach the window', async () => {
    const { bridge, press, labels } = await setup()
    await press('置顶')
    expect(labels()).toContain('取消置顶')
    await press('全屏')
    expect(labels()).toContain('退出全屏')
    await press('退出全屏')
    expect(labels()).toContain('全屏')
    await press('最小化')
    expect(bridge.sent.map((s) => [s.cmd, s.args])).toEqual([
      ['plugin:window|set_always_on_top', { label: 'main', value: true }],
      ['plugin:window|is_fullscreen', { label: 'main' }],
      ['plugin:window|set_fullscreen', { label: 'main', value: true }],
      ['plugin:window|is_fullscreen', { label: 'main' }],
      ['plugin:window|set_fullscreen', { label: 'main', value: false }],
      ['plugin:window|minimize', { label: 'main' }],
    ])
  })

  it('a failed full-screen question changes nothing', async () => {
    const { bridge, press, labels } = await setup()
    bridge.answer('plugin:window|is_fullscreen', () => {
      throw 'window not found'
    })
    await press('全屏')
    expect(labels()).toContain('全屏')
    expect(bridge.commands()).toEqual(['plugin:window|is_fullscreen'])
  })

  it('主页 goes to "/"', async () => {
    const { router, press } = await setup()
    await press('主页')
    // The device page is its own chunk: the navigation ends once it has loaded.
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe('/'), { timeout: 20_000 })
  })

  it.each([
    ['确定', ['plugin:window|close']],
    ['取消', []],
  ])('close confirmation answered %s', async (answer, commands) => {
    const { bridge, press } = await setup()
    await press('关闭')
    expect(document.querySelector('.el-message-box__message')!.textContent).toBe('确定要退出程序吗？')
    const button = [...document.querySelectorAll('.el-message-box button')].find((b) => b.textContent?.trim() === answer)
    ;(button as HTMLElement).click()
    await settle()
    await settle()
    expect(bridge.commands()).toEqual(commands)
  })
})
