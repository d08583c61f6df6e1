import { afterEach, describe, expect, it, vi } from 'vitest'
import { FakeBridge } from '@ui/host/testing/fakeBridge'
import { execPs, execPsWithProgress, splitOutputLines, type LineKind } from './powerShellRunner'

afterEach(() => FakeBridge.uninstall())

const collect = () => {
  const lines: [string, LineKind][] = []
  return { lines, onLine: (line: string, kind: LineKind) => void lines.push([line, kind]) }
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
    // Lines are passed on in a task of their own, soon after they arrive.
    await vi.waitFor(() => expect(lines).toEqual([['x', 'stdout']]), { timeout: 10_000 })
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

  it('passes a long burst on in order over several tasks, and resolves only after its last line', async () => {
    const bridge = new FakeBridge().install().answer('plugin:shell|spawn', () => 7)
    const seen: string[] = []
    // A task ends with its microtasks: the flag tells the lines of one task from the next.
    let slices = 0
    let inTask = false
    const done = execPsWithProgress('npm run build', (line) => {
      if (!inTask) {
        slices++
        inTask = true
        queueMicrotask(() => (inTask = false))
      }
      // Every line takes a millisecond, so the burst cannot fit in one slice.
      const until = performance.now() + 1
      while (performance.now() < until);
      seen.push(line)
    })
    await new Promise((r) => setTimeout(r, 0))
    const burst = Array.from({ length: 40 }, (_, i) => `l${i}`)
    const channel = bridge.channelOf('plugin:shell|spawn')
    channel.send({ event: 'Stdout', payload: burst.join('\n') + '\n' }, { event: 'Terminated', payload: { code: 0, signal: null } })
    expect(seen).toEqual([])
    const result = await done
    expect(seen).toEqual(burst)
    expect(result.code).toBe(0)
    expect(slices).toBeGreaterThan(1)
  })

  // A message the page could not fetch is a gap in the output, not the program's
  // failure: the gap is a line of its own in its place, and the run goes on to its exit.
  const out = (payload: string) => ({ event: 'Stdout', payload })
  const LOST = { lost: 'data not found' }
  it.each<[string, object[], [string, LineKind][], string]>([
    ['between whole lines', [out('a\n'), LOST, out('b\n')], [['a', 'stdout'], ['data not found', 'lost'], ['b', 'stdout']], 'a\nb\n'],
    [
      'after an unfinished line, which ends there',
      [out('par'), LOST, out('t\n')],
      [['par', 'stdout'], ['data not found', 'lost'], ['t', 'stdout']],
      'part\n',
    ],
    ['last before the end', [{ event: 'Stderr', payload: 'e\n' }, LOST], [['e', 'stderr'], ['data not found', 'lost']], ''],
  ])('a lost message %s is passed on in its place, and the run resolves with the exit', async (_name, messages, want, stdout) => {
    const bridge = new FakeBridge().install().answer('plugin:shell|spawn', () => 7)
    const { lines, onLine } = collect()
    const done = execPsWithProgress('npm run build', onLine)
    await new Promise((r) => setTimeout(r, 0))
    const channel = bridge.channelOf('plugin:shell|spawn')
    for (const m of messages) {
      if ('lost' in m) channel.lose(String(m.lost))
      else channel.send(m)
    }
    channel.send({ event: 'Terminated', payload: { code: 0, signal: null } })
    expect(await done).toMatchObject({ stdout, code: 0 })
    expect(lines).toEqual(want)
  })

  it('an Error event before the end settles the run as failed after the lines before it', async () => {
    const bridge = new FakeBridge().install().answer('plugin:shell|spawn', () => 7)
    const { lines, onLine } = collect()
    const done = execPsWithProgress('npm run build', onLine)
    await new Promise((r) => setTimeout(r, 0))
    bridge.channelOf('plugin:shell|spawn').send(
      { event: 'Stdout', payload: 'a\n' },
      { event: 'Error', payload: 'boom' },
      { event: 'Terminated', payload: { code: 0, signal: null } },
    )
    await expect(done).rejects.toThrow('boom')
    expect(lines).toEqual([['a', 'stdout']])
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
