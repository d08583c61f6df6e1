import { afterEach, describe, expect, it } from 'vitest'
import { FakeBridge } from '@ui/host/testing/fakeBridge'
import { execPs, execPsWithProgress, splitOutputLines, type OutputStream } from './powerShellRunner'

afterEach(() => FakeBridge.uninstall())

const collect = () => {
  const lines: [string, OutputStream][] = []
  return { lines, onLine: (line: string, stream: OutputStream) => void lines.push([line, stream]) }
}

describe('splitOutputLines', () => {
  it.each([
    ['a\r\nb\rc', [['a'], ['b']], 'c'],
    ['  \n\t\nx\n', [['x']], ''],
    ['  lead\n', [['  lead']], ''],
    ['', [], ''],
    ['no end', [], 'no end'],
  ])('%j', (buffer, want, rest) => {
    const { lines, onLine } = collect()
    expect(splitOutputLines(buffer, 'stdout', onLine)).toBe(rest)
    expect(lines.map(([l]) => [l])).toEqual(want)
  })
})

describe('PowerShell runs', () => {
  const PS = (text: string) => ['-NoProfile', '-NonInteractive', '-Command', text]

  it('runs to completion; a missing code is 1 and an empty folder sends no cwd', async () => {
    const bridge = new FakeBridge().install().answer('plugin:shell|execute', () => ({ code: null, signal: 9, stdout: 'o', stderr: 'e' }))
    expect(await execPs("npm view 'x' version", { cwd: '' })).toEqual({ stdout: 'o', stderr: 'e', code: 1 })
    await execPs('npm install', { cwd: '/p q' })
    expect(bridge.sent.map((s) => s.args)).toEqual([
      { program: 'exec-ps', args: PS("npm view 'x' version"), options: {} },
      { program: 'exec-ps', args: PS('npm install'), options: { cwd: '/p q' } },
    ])
  })

  it('streams lines as they complete, a CR split from its LF, and flushes both streams at the end', async () => {
    const bridge = new FakeBridge().install().answer('plugin:shell|spawn', () => 7)
    const { lines, onLine } = collect()
    const done = execPsWithProgress('npm run build', onLine, { cwd: '/p' })
    await new Promise((r) => setTimeout(r, 0))
    const channel = bridge.channelOf('plugin:shell|spawn')
    channel.send({ event: 'Stdout', payload: 'x\r' })
    await new Promise((r) => setTimeout(r, 0))
    expect(lines).toEqual([['x', 'stdout']])
    channel.send(
      { event: 'Stdout', payload: '\ny\n' },
      { event: 'Stderr', payload: 'warn\n' },
      { event: 'Stderr', payload: '  tail  ' },
      { event: 'Stdout', payload: 'done' },
      { event: 'Terminated', payload: { code: null, signal: null } },
    )
    expect(await done).toEqual({ stdout: 'x\r\ny\ndone', stderr: 'warn\n  tail  ', code: 1 })
    expect(lines).toEqual([
      ['x', 'stdout'],
      ['y', 'stdout'],
      ['warn', 'stderr'],
      ['done', 'stdout'],
      ['tail', 'stderr'],
    ])
  })

  it.each([
    ['an Error event', (b: FakeBridge) => b.answer('plugin:shell|spawn', () => 7), 'boom'],
    ['a refused spawn', (b: FakeBridge) => b.answer('plugin:shell|spawn', () => { throw 'program not allowed' }), 'program not allowed'],
  ])('fails on %s with the host text', async (_name, arrange, message) => {
    const bridge = arrange(new FakeBridge().install())
    // The expectation is attached at once: a refusal rejects before the next tick.
    const failed = expect(execPsWithProgress('npm run build', () => {})).rejects.toThrow(message)
    await new Promise((r) => setTimeout(r, 0))
    if (message === 'boom') bridge.channelOf('plugin:shell|spawn').send({ event: 'Error', payload: 'boom' })
    await failed
  })
})
