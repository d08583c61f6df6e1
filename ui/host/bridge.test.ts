import { afterEach, describe, expect, it } from 'vitest'
import { invoke } from './bridge'
import { getCurrent } from './window'
import { getAppVersion } from './app'
import { FakeBridge } from './testing/fakeBridge'

afterEach(() => FakeBridge.uninstall())

describe('invoke', () => {
  it('fails with a Chinese text when the page has no host', async () => {
    await expect(invoke('plugin:app|version')).rejects.toThrow('宿主桥接不可用')
  })
})

describe('host commands', () => {
  it.each([
    ['minimize', () => getCurrent().minimize(), 'plugin:window|minimize', { label: 'main' }],
    ['pin', () => getCurrent().setAlwaysOnTop(true), 'plugin:window|set_always_on_top', { label: 'main', value: true }],
    ['is full screen', () => getCurrent().isFullscreen(), 'plugin:window|is_fullscreen', { label: 'main' }],
    ['full screen', () => getCurrent().setFullscreen(false), 'plugin:window|set_fullscreen', { label: 'main', value: false }],
    ['close', () => getCurrent().close(), 'plugin:window|close', { label: 'main' }],
    ['version', () => getAppVersion(), 'plugin:app|version', {}],
  ])('%s', async (_name, call, cmd, args) => {
    const bridge = new FakeBridge().install()
    await call()
    expect(bridge.sent).toEqual([{ cmd, args, options: undefined }])
  })

  it('window commands name the label the host gave the page', async () => {
    const bridge = new FakeBridge().install()
    bridge.metadata.currentWindow.label = 'other'
    await getCurrent().close()
    expect(bridge.sent[0].args).toEqual({ label: 'other' })
  })
})
