import { afterEach, describe, expect, it } from 'vitest'
import { confirm, message, open, save } from './dialog'
import { FakeBridge } from './testing/fakeBridge'

afterEach(() => FakeBridge.uninstall())

const images = { name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'bmp', 'webp'] }

describe('dialogs', () => {
  it.each<[string, () => Promise<unknown>, string, unknown, unknown]>([
    ['open a picture', () => open({ multiple: false, filters: [images] }), 'plugin:dialog|open', { options: { multiple: false, filters: [images] } }, '/p/a.png'],
    ['open a folder', () => open({ directory: true, multiple: false }), 'plugin:dialog|open', { options: { directory: true, multiple: false } }, '/p'],
    ['open several', () => open({ multiple: true, defaultPath: '/p', title: '选择' }), 'plugin:dialog|open', { options: { multiple: true, defaultPath: '/p', title: '选择' } }, ['/p/a', '/p/b']],
    ['open cancelled', () => open(), 'plugin:dialog|open', { options: {} }, null],
    ['save', () => save({ defaultPath: 'a.txt' }), 'plugin:dialog|save', { options: { defaultPath: 'a.txt' } }, '/p/a.txt'],
    ['message', () => message('完成', { title: '提示' }), 'plugin:dialog|message', { message: '完成', title: '提示' }, null],
    ['confirm', () => confirm('删除？'), 'plugin:dialog|confirm', { message: '删除？' }, true],
  ])('%s', async (_name, call, cmd, args, answer) => {
    const bridge = new FakeBridge().install().answer(cmd, () => answer)
    expect(await call()).toEqual(answer)
    expect(bridge.sent).toEqual([{ cmd, args, options: undefined }])
  })

  it('a failed dialog rejects with the host text', async () => {
    new FakeBridge().install().answer('plugin:dialog|open', () => {
      throw 'Command plugin:dialog|open not allowed by ACL'
    })
    await expect(open()).rejects.toBe('Command plugin:dialog|open not allowed by ACL')
  })
})
