// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { markRaw } from 'vue'
import { serviceProvisions, type AppImageStore } from '@ui/services'
import { Logger } from '@ui/shell/log/logger'
import { LogStore } from '@ui/shell/log/logStore'
import { mountShell, toasts } from '@ui/shell/testing/mountShell'
import { recordingToasts } from '@ui/shell/testing/recordingToasts'
import { TOASTS } from '@ui/shell/toasts'
import { StubManager } from '@ui/devices/testing/stubManager'
import type { CvModule } from '@ui/image/opencvModule'
import { makeHarness } from '@ui/image/testing/storeHarness'
import NodeTool from './NodeTool.vue'
import { DEVICE_NOT_READY } from './nodeAnalyzer'
import { NodeInspector } from './nodeInspector'

beforeEach(() => {
  document.body.innerHTML = ''
  // jsdom lays nothing out: the page's size watch has nothing to report.
  vi.stubGlobal('ResizeObserver', class { observe() {} unobserve() {} disconnect() {} })
})
afterEach(() => vi.unstubAllGlobals())

/** The page with `code` in its snippet box, a device that is not ready and a clipboard that keeps what it is given, with recording toasts. */
async function mountPage(code: string) {
  const copied: string[] = []
  vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText: async (text: string) => void copied.push(text) } })
  const store = makeHarness({} as CvModule).store as unknown as AppImageStore
  store.attachNodeHalf(markRaw(new NodeInspector(store)))
  store.uiDisabled.codeText = code
  const manager = new StubManager()
  manager.add('127.0.0.1', 'A', true)
  manager.current = '127.0.0.1'
  const logStore = new LogStore(new Logger({ now: () => new Date(), console: { log() {}, warn() {}, error() {} } }))
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/node', component: {} }] })
  await router.push('/node')
  const { said, toast } = recordingToasts()
  const provide = { ...serviceProvisions({ imageStore: store, logStore, deviceStore: manager.store() }), [TOASTS]: toast }
  mountShell(NodeTool, { global: { plugins: [router], provide } })
  await flushPromises()
  return { said, copied }
}

const button = (label: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === label) as HTMLButtonElement

describe('NodeTool toasts', () => {
  it.each([
    ['复制 with no snippet', '', '复制', [], ['warning 没有可复制的代码']],
    ['复制 a snippet', 'tav.findView({})', '复制', ['tav.findView({})'], ['success 代码已复制到剪贴板']],
    ['测试 on a device not ready', 'tav.findView({})', '测试', [], [`warning ${DEVICE_NOT_READY}`]],
  ])('%s', async (_name, code, label, onClipboard, shown) => {
    const { said, copied } = await mountPage(code)
    button(label).click()
    await flushPromises()
    expect(copied).toEqual(onClipboard)
    expect(said).toEqual(shown)
    expect(toasts()).toEqual([])
  })
})
