// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { serviceProvisions, type AppImageStore } from '@ui/services'
import { Logger } from '@ui/shell/log/logger'
import { LogStore } from '@ui/shell/log/logStore'
import { mountShell, toasts } from '@ui/shell/testing/mountShell'
import { recordingToasts } from '@ui/shell/testing/recordingToasts'
import { TOASTS } from '@ui/shell/toasts'
import { StubManager } from '@ui/devices/testing/stubManager'
import ImageTool from './ImageTool.vue'
import { CvTools } from './cvTools'
import type { CvModule } from './opencvModule'
import { makeHarness } from './testing/storeHarness'

beforeEach(() => {
  document.body.innerHTML = ''
  // jsdom lays nothing out: the page's size watch has nothing to report.
  vi.stubGlobal('ResizeObserver', class { observe() {} unobserve() {} disconnect() {} })
})
afterEach(() => vi.unstubAllGlobals())

/** The page over a store of fake canvases and a fake phone (no OpenCV: no step here reaches it), with recording toasts. */
async function mountPage(withPicture: boolean) {
  const h = makeHarness({} as CvModule)
  if (withPicture) await h.store.getScreenshot()
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/image', component: {} }] })
  await router.push('/image')
  const logStore = new LogStore(new Logger({ now: () => new Date(), console: { log() {}, warn() {}, error() {} } }))
  const { said, toast } = recordingToasts()
  const provide = { ...serviceProvisions({ imageStore: h.store as unknown as AppImageStore, cvTools: new CvTools(async () => ({}) as CvModule), logStore, deviceStore: new StubManager().store() }), [TOASTS]: toast }
  mountShell(ImageTool, { global: { plugins: [router], provide } })
  return said
}

const button = (label: string, within = document.body) =>
  [...within.querySelectorAll('button')].find((b) => b.textContent?.trim() === label) as HTMLButtonElement

describe('ImageTool toasts', () => {
  it.each([
    ['剪裁 on a picture', true, () => button('剪裁'), ['info 请在画布上拖动鼠标选择裁切区域']],
    ['删除选中 with no colour chosen', false, () => button('删除选中'), ['warning 请先选中要删除的颜色']],
    ['找色 without colours', false, () => button('测试', document.querySelector<HTMLElement>('#pane-找色')!), ['warning 请先在右键菜单中添加颜色']],
  ])('%s', async (_name, withPicture, target, shown) => {
    const said = await mountPage(withPicture)
    await flushPromises()
    target().click()
    await flushPromises()
    expect(said).toEqual(shown)
    expect(toasts()).toEqual([])
  })
})
