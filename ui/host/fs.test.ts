import { afterEach, describe, expect, it } from 'vitest'
import { copyFile, exists, mkdir, readDir, readFile, readTextFile, remove, writeFile, writeTextFile } from './fs'
import { FakeBridge } from './testing/fakeBridge'

afterEach(() => FakeBridge.uninstall())

const bytes = (...values: number[]) => Uint8Array.from(values)

describe('fs commands with named arguments', () => {
  const entry = { name: 'a.png', isDirectory: false, isFile: true, isSymlink: false }
  it.each<[string, () => Promise<unknown>, string, unknown, unknown, unknown]>([
    ['readFile: bytes', () => readFile('/p/a.png'), 'plugin:fs|read_file', { path: '/p/a.png' }, bytes(1, 2).buffer, bytes(1, 2)],
    ['readFile: numbers (message road)', () => readFile('/p/a.png'), 'plugin:fs|read_file', { path: '/p/a.png' }, [255, 0], bytes(255, 0)],
    ['readFile: a file: address', () => readFile(new URL('file:///p/a%20b.png')), 'plugin:fs|read_file', { path: 'file:///p/a%20b.png' }, [], bytes()],
    [
      'readTextFile: UTF-8, bad bytes replaced',
      () => readTextFile('/p/说明.txt'),
      'plugin:fs|read_text_file',
      { path: '/p/说明.txt' },
      bytes(0xe4, 0xbd, 0xa0, 0xff, 0x0a),
      '你\ufffd\n',
    ],
    ['mkdir recursive', () => mkdir('/p/a/b', { recursive: true }), 'plugin:fs|mkdir', { path: '/p/a/b', options: { recursive: true } }, null, undefined],
    ['mkdir: recursive unless told otherwise', () => mkdir('/p/a'), 'plugin:fs|mkdir', { path: '/p/a', options: { recursive: true } }, null, undefined],
    ['mkdir one level', () => mkdir('/p/a', { recursive: false }), 'plugin:fs|mkdir', { path: '/p/a', options: { recursive: false } }, null, undefined],
    ['exists', () => exists('/p/none'), 'plugin:fs|exists', { path: '/p/none' }, false, false],
    ['remove recursive', () => remove('/p/a', { recursive: true }), 'plugin:fs|remove', { path: '/p/a', options: { recursive: true } }, null, undefined],
    ['remove: recursive unless told otherwise', () => remove('/p/a'), 'plugin:fs|remove', { path: '/p/a', options: { recursive: true } }, null, undefined],
    ['readDir', () => readDir('/p'), 'plugin:fs|read_dir', { path: '/p' }, [entry], [entry]],
    ['copyFile', () => copyFile('/p/a', '/q/b'), 'plugin:fs|copy_file', { fromPath: '/p/a', toPath: '/q/b' }, null, undefined],
  ])('%s', async (_name, call, cmd, args, answer, want) => {
    const bridge = new FakeBridge().install().answer(cmd, () => answer)
    const got = await call()
    expect(bridge.sent).toEqual([{ cmd, args, options: undefined }])
    if (want === undefined) expect(got).toBeFalsy()
    else expect(got).toEqual(want)
  })

  it('an answer that is not bytes fails with the path in the message', async () => {
    new FakeBridge().install().answer('plugin:fs|read_file', () => ({ no: 1 }))
    await expect(readFile('/p/a.png')).rejects.toThrow('读取文件 /p/a.png')
  })

  it('a host error comes through as its text', async () => {
    new FakeBridge().install().answer('plugin:fs|remove', () => {
      throw 'failed to get metadata of path: /p/x with error: No such file or directory (os error 2)'
    })
    await expect(remove('/p/x', { recursive: true })).rejects.toBe(
      'failed to get metadata of path: /p/x with error: No such file or directory (os error 2)',
    )
  })
})

describe('fs writes: raw body, path and options in headers', () => {
  it.each<[string, () => Promise<void>, string, number[], string]>([
    ['writeTextFile', () => writeTextFile('/tmp/日志 a%.txt', '程序启动\n'), 'plugin:fs|write_text_file', [...new TextEncoder().encode('程序启动\n')], '{}'],
    ['writeFile', () => writeFile('/tmp/shot 1.png', bytes(0x89, 0x50, 0)), 'plugin:fs|write_file', [0x89, 0x50, 0], '{}'],
    ['writeFile append', () => writeFile('/tmp/x', bytes(1), { append: true }), 'plugin:fs|write_file', [1], '{"append":true}'],
  ])('%s', async (_name, call, cmd, body, options) => {
    const bridge = new FakeBridge().install()
    await call()
    const [sent] = bridge.sent
    expect(sent.cmd).toBe(cmd)
    expect(sent.args).toBeInstanceOf(Uint8Array)
    expect([...(sent.args as Uint8Array)]).toEqual(body)
    expect(sent.options!.headers!.options).toBe(options)
    expect(sent.options!.headers!.path).not.toMatch(/[^\x21-\x7e]/)
  })

  it('the path header decodes back to the path', async () => {
    const bridge = new FakeBridge().install()
    await writeTextFile('/tmp/日志 a%.txt', '')
    expect(decodeURIComponent(bridge.sent[0].options!.headers!.path)).toBe('/tmp/日志 a%.txt')
  })
})
