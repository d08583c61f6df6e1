// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, onActivated, type Component } from 'vue'
import { createMemoryHistory } from 'vue-router'
import App from './App.vue'
import { createAppRouter } from './router'
import { serviceProvisions } from '@ui/services'
import { Logger } from './log/logger'
import { LogStore } from './log/logStore'
import { checkForUpdate } from './update/updateCheck'
import { FakeBridge, settle } from '@ui/host/testing/fakeBridge'
import { mountShell } from './testing/mountShell'
import { StubManager } from '@ui/devices/testing/stubManager'

vi.mock('./update/updateCheck', () => ({ checkForUpdate: vi.fn() }))

// The tool pages have suites of their own; the shell's only need their routes.
const TOOL_PAGES = { ImageTool: true, NodeTool: true, ProjectTool: true }

async function setup(version: () => unknown, stubs: Record<string, Component | boolean> = TOOL_PAGES) {
  const bridge = new FakeBridge().install().answer('plugin:app|version', version)
  const router = createAppRouter(createMemoryHistory())
  await router.push('/')
  const store = new LogStore(new Logger({ now: () => new Date(), console: { log() {}, warn() {}, error() {} } }))
  const wrapper = mountShell(App, { global: { plugins: [router], stubs, provide: serviceProvisions({ logStore: store, deviceStore: new StubManager().store() }) } })
  return { bridge, wrapper, router, versionLine: () => wrapper.get('.version-line').text() }
}

beforeEach(() => {
  document.body.innerHTML = ''
  vi.mocked(checkForUpdate).mockReset().mockResolvedValue(null)
})
afterEach(() => FakeBridge.uninstall())

describe('App', () => {
  it('shows v0.1.0 until the host answers, then its text as given', async () => {
    let answer!: (v: string) => void
    const { versionLine } = await setup(() => new Promise((resolve) => (answer = resolve)))
    expect(versionLine()).toBe('v0.1.0')
    answer('0.1.1')
    await settle()
    expect(versionLine()).toBe('v0.1.1')
    expect(checkForUpdate).toHaveBeenCalledTimes(1)
  })

  it('a failed version request keeps 0.1.0 and skips the update check', async () => {
    const { versionLine } = await setup(() => {
      throw 'Command plugin:app|version not allowed by ACL'
    })
    await settle()
    expect(versionLine()).toBe('v0.1.0')
    expect(checkForUpdate).not.toHaveBeenCalled()
  })

  it('opens the update dialog with what the check found', async () => {
    vi.mocked(checkForUpdate).mockResolvedValue({ version: '0.1.2', url: '/d', note: '', downloadUrl: 'https://x.test/d' })
    await setup(() => '0.1.1')
    await settle()
    expect(document.querySelector('.latest')?.textContent).toBe('最新版本：0.1.2')
  })

  it.each([
    ['/', '连接'],
    ['/image', '图色'],
    ['/node', '节点'],
    ['/project', '项目'],
  ])('route %s marks %s active', async (path, label) => {
    const { wrapper, router } = await setup(() => '0.1.1')
    await router.push(path)
    await settle()
    expect(wrapper.findAll('.el-menu-item.is-active').map((e) => e.text())).toEqual([label])
  })

  it('keeps each page made between visits and tells it of every opening', async () => {
    const made: string[] = []
    const opened: string[] = []
    const page = (name: string) =>
      defineComponent({
        name,
        setup() {
          made.push(name)
          onActivated(() => void opened.push(name))
          return () => h('div', { class: `page-${name}` }, name)
        },
      })
    const { wrapper, router } = await setup(() => '0.1.1', { ImageTool: page('ImageTool'), NodeTool: page('NodeTool'), ProjectTool: page('ProjectTool') })
    for (const path of ['/image', '/node', '/image', '/project', '/node', '/', '/image']) {
      await router.push(path)
      await settle()
    }
    expect(made).toEqual(['ImageTool', 'NodeTool', 'ProjectTool'])
    expect(opened).toEqual(['ImageTool', 'NodeTool', 'ImageTool', 'ProjectTool', 'NodeTool', 'ImageTool'])
    // Only the page of the route is in the page area.
    expect(wrapper.get('.page-area').text()).toBe('ImageTool')
    await router.push('/nowhere')
    await settle()
    expect(wrapper.get('.page-area').text()).toBe('')
  })

  it('menu entries go to their routes; the toggle collapses the side bar', async () => {
    const { wrapper, router } = await setup(() => '0.1.1')
    await wrapper.findAll('.el-menu-item')[2].trigger('click')
    await settle()
    expect(router.currentRoute.value.name).toBe('NodeTool')
    await wrapper.get('[aria-label="收起侧边栏"]').trigger('click')
    expect(wrapper.get('.sidebar').classes()).toContain('collapsed')
    await wrapper.get('[aria-label="展开侧边栏"]').trigger('click')
    expect(wrapper.get('.sidebar').classes()).not.toContain('collapsed')
  })
})
