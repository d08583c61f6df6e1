// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import UpdateDialog from './UpdateDialog.vue'
import { FakeBridge, settle } from '@ui/host/testing/fakeBridge'
import { mountShell } from '../testing/mountShell'

const URL = 'https://docs.example.test/download'

function setup(note = '') {
  const bridge = new FakeBridge().install()
  const wrapper = mountShell(UpdateDialog, { props: { visible: true, version: '0.1.2', note, downloadUrl: URL },
    global: { stubs: { transition: false } },
  })
  const button = (label: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === label)!
  return { bridge, wrapper, button }
}

beforeEach(() => {
  document.body.innerHTML = ''
})
afterEach(() => FakeBridge.uninstall())

describe('UpdateDialog', () => {
  it.each([
    ['', '暂无更新说明'],
    ['<b>粗体</b>\n  第二行', '<b>粗体</b>\n  第二行'],
  ])('note %j is shown as text', async (note, want) => {
    setup(note)
    await nextTick()
    const box = document.querySelector('.note-box')!
    expect(box.textContent).toBe(want)
    expect(box.querySelector('b')).toBeNull()
    expect(document.querySelector('.latest')!.textContent).toBe('最新版本：0.1.2')
    expect(document.querySelector('.el-dialog__title')!.textContent).toBe('发现新版本')
  })

  it('跳过 and the close button emit skip; a press outside does not', async () => {
    const { wrapper, button } = setup()
    await nextTick()
    ;(document.querySelector('.el-overlay-dialog') as HTMLElement).click()
    await nextTick()
    expect(wrapper.emitted('skip')).toBeUndefined()
    button('跳过').click()
    ;(document.querySelector('.el-dialog__headerbtn') as HTMLElement).click()
    await nextTick()
    expect(wrapper.emitted('skip')).toHaveLength(2)
  })

  it.each([
    ['opened', () => null, 1],
    ['opening fails', () => { throw 'no browser' }, 0],
  ])('下载: %s', async (_name, answer, skips) => {
    const { bridge, wrapper, button } = setup()
    bridge.answer('plugin:shell|open', answer)
    await nextTick()
    button('下载').click()
    await settle()
    expect(bridge.sent).toEqual([{ cmd: 'plugin:shell|open', args: { path: URL }, options: undefined }])
    expect(wrapper.emitted('skip') ?? []).toHaveLength(skips)
  })

  it('emits nothing once hidden', async () => {
    const { wrapper, button } = setup()
    await wrapper.setProps({ visible: false })
    button('跳过')?.click()
    expect(wrapper.emitted('skip')).toBeUndefined()
  })
})
