import { afterEach, describe, expect, it } from 'vitest'
import { ShellCommand, open } from './shell'
import { FakeBridge } from './testing/fakeBridge'

afterEach(() => FakeBridge.uninstall())

const PS = ['-NoProfile', '-NonInteractive', '-Command', "npm view '@tavrin/sdk' version"]

describe('shell commands', () => {
  it.each<[string, () => Promise<unknown>, string, unknown, unknown]>([
    [
      'execute',
      () => ShellCommand.create('exec-ps', PS, { cwd: '/p' }).execute(),
      'plugin:shell|execute',
      { program: 'exec-ps', args: PS, options: { cwd: '/p' } },
      { code: 0, signal: null, stdout: '1.0.0\n', stderr: '' },
    ],
    [
      'execute without options',
      () => ShellCommand.create('exec-ps', 'one text').execute(),
      'plugin:shell|execute',
      { program: 'exec-ps', args: 'one text', options: {} },
      { code: 1, signal: null, stdout: '', stderr: 'x' },
    ],
    ['open', () => open('https://x.test/d'), 'plugin:shell|open', { path: 'https://x.test/d' }, null],
    ['open with', () => open('https://x.test/d', 'xdg-open'), 'plugin:shell|open', { path: 'https://x.test/d', with: 'xdg-open' }, null],
  ])('%s', async (_name, call, cmd, args, answer) => {
    const bridge = new FakeBridge().install().answer(cmd, () => answer)
    expect(await call()).toEqual(answer)
    expect(bridge.sent).toEqual([{ cmd, args, options: undefined }])
  })

  it('spawn sends the channel; the child writes and kills by pid', async () => {
    const bridge = new FakeBridge().install().answer('plugin:shell|spawn', () => 4242)
    const child = await ShellCommand.create('exec-ps', PS, { encoding: 'gbk' }).spawn()
    expect(child.pid).toBe(4242)
    await child.write('y\n')
    await child.write(Uint8Array.of(1, 2))
    await child.kill()
    const [spawn, ...rest] = bridge.sent
    expect(spawn.cmd).toBe('plugin:shell|spawn')
    expect(JSON.parse(JSON.stringify(spawn.args))).toEqual({
      program: 'exec-ps',
      args: PS,
      options: { encoding: 'gbk' },
      onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/),
    })
    expect(rest.map((s) => [s.cmd, s.args])).toEqual([
      ['plugin:shell|stdin_write', { pid: 4242, buffer: 'y\n' }],
      ['plugin:shell|stdin_write', { pid: 4242, buffer: [1, 2] }],
      ['plugin:shell|kill', { cmd: 'killChild', pid: 4242 }],
    ])
  })

  it('a refused spawn rejects with the host text and drops its channel', async () => {
    const bridge = new FakeBridge().install().answer('plugin:shell|spawn', () => {
      throw 'program not allowed on the configured shell scope: sh'
    })
    await expect(ShellCommand.create('sh').spawn()).rejects.toBe('program not allowed on the configured shell scope: sh')
    expect([...bridge.callbacks.keys()]).toEqual([])
  })
})

describe('spawn events', () => {
  async function spawned() {
    const bridge = new FakeBridge().install().answer('plugin:shell|spawn', () => 7)
    const command = ShellCommand.create('exec-ps', PS)
    const seen: unknown[] = []
    command.stdout.on('data', (line) => seen.push(['stdout', line]))
    command.stderr.on('data', (line) => seen.push(['stderr', line]))
    command.on('close', (exit) => seen.push(['close', exit]))
    command.on('error', (text) => seen.push(['error', text]))
    command.on('lost', (reason) => seen.push(['lost', reason]))
    await command.spawn()
    return { bridge, seen, host: bridge.channelOf('plugin:shell|spawn') }
  }

  it('reach the emitters in the host order, Terminated as close and a message the page could not fetch as lost', async () => {
    const { seen, host } = await spawned()
    host.send(
      { event: 'Stdout', payload: 'a\r\n' },
      { event: 'Stderr', payload: 'warn\n' },
      { event: 'Error', payload: 'invalid utf-8 sequence of 1 bytes from index 0' },
    )
    host.lose('data not found')
    host.send({ event: 'Stdout', payload: 'b' }, { event: 'Terminated', payload: { code: 0, signal: null } })
    expect(seen).toEqual([
      ['stdout', 'a\r\n'],
      ['stderr', 'warn\n'],
      ['error', 'invalid utf-8 sequence of 1 bytes from index 0'],
      ['lost', 'data not found'],
      ['stdout', 'b'],
      ['close', { code: 0, signal: null }],
    ])
  })

  it('the host end keeps numbering its messages however often a test looks it up', async () => {
    const { bridge, seen } = await spawned()
    bridge.channelOf('plugin:shell|spawn').send({ event: 'Stdout', payload: 'a\n' })
    bridge.channelOf('plugin:shell|spawn').send({ event: 'Stdout', payload: 'b\n' })
    bridge.channelOf('plugin:shell|spawn').end()
    expect(seen).toEqual([
      ['stdout', 'a\n'],
      ['stdout', 'b\n'],
    ])
  })

  it('a message that arrives early waits for the one before it; the end marker unregisters the channel', async () => {
    const { bridge, seen, host } = await spawned()
    bridge.runCallback(host.id, { message: { event: 'Terminated', payload: { code: 1, signal: null } }, index: 1 })
    bridge.runCallback(host.id, { end: true, index: 2 })
    expect(seen).toEqual([])
    expect(bridge.callbacks.has(host.id)).toBe(true)
    bridge.runCallback(host.id, { message: { event: 'Stdout', payload: 'x\n' }, index: 0 })
    expect(seen).toEqual([
      ['stdout', 'x\n'],
      ['close', { code: 1, signal: null }],
    ])
    expect(bridge.callbacks.has(host.id)).toBe(false)
  })

  it('a listener that throws does not stop the others', async () => {
    const { bridge, seen } = await spawned()
    const command = ShellCommand.create('exec-ps', PS)
    command.stdout.on('data', () => {
      throw new Error('bad listener')
    })
    command.stdout.on('data', (line) => seen.push(line))
    await command.spawn()
    const quiet = console.error
    console.error = () => {}
    try {
      bridge.channelOf('plugin:shell|spawn').send({ event: 'Stdout', payload: 'still\n' })
    } finally {
      console.error = quiet
    }
    expect(seen).toEqual(['still\n'])
  })
})
