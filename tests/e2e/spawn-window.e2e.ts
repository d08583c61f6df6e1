import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, describe, expect, it } from 'vitest'
import { probeFixture } from './support/probeFixture'

// Spawned output in the real window: a program that prints fast and much
// reaches the page whole and in order, and the window stays responsive to
// its own close and to SIGTERM while the stream runs.

const probe = probeFixture()
const folders: string[] = []

afterEach(() => {
  for (const f of folders.splice(0)) rmSync(f, { recursive: true, force: true })
})

// Characters that the host has to escape on the way into the page.
const TAIL = ` '"\\ 中文\u2028</script>`

// A folder whose `npm run build` runs `printJs` with node.
function project(printJs: string): string {
  const dir = mkdtempSync(join(tmpdir(), 'tavrin-spawn-'))
  folders.push(dir)
  writeFileSync(join(dir, 'package.json'), JSON.stringify({ name: 'lines', version: '1.0.0', private: true, scripts: { build: 'node print.js' } }))
  writeFileSync(join(dir, 'print.js'), printJs)
  return dir
}

// Prints `lines` lines "line <i><TAIL>" as fast as node can.
const printingProject = (lines: number) =>
  project(`const tail = ${JSON.stringify(TAIL)}; let s = ''
     for (let i = 1; i <= ${lines}; i++) { s += 'line ' + i + tail + '\\n'; if (s.length > 65536) { process.stdout.write(s); s = '' } }
     process.stdout.write(s)\n`)

// Prints `lines` lines "line <i>", every 50th one long enough (9,000 characters)
// that the page fetches it.
const longLinesProject = (lines: number) =>
  project(`for (let i = 1; i <= ${lines}; i++) process.stdout.write('line ' + i + (i % 50 === 0 ? ' ' + 'x'.repeat(9000) : '') + '\\n')\n`)

// The page spawns `npm run build` in `cwd` and checks every line against its
// number; `reportAfter` lines in, it reports the process id (once).
const streamPage = (cwd: string, opts: { reportAfter?: number; close?: boolean }) => `
  onPage('load', async () => {
    const b = window.__TAVRIN_BRIDGE__
    const tail = ${JSON.stringify(TAIL)}
    const out = { count: 0, bad: 0, afterEnd: 0, other: [] }
    let ch
    let started
    const exit = await new Promise((resolve) => {
      ch = new b.EventChannel((m) => {
        if (out.exit) out.afterEnd++
        else if (m.event === 'Stdout' && m.payload.startsWith('line ')) {
          const want = 'line ' + (out.count + 1) + tail + '\\n'
          if (m.payload !== want && out.bad++ === 0) out.firstBad = [m.payload, want]
          out.count++
          if (out.count === ${opts.reportAfter ?? -1}) started.then((pid) => report({ pid }))
        } else if (m.event === 'Terminated') {
          out.exit = m.payload
          resolve(m.payload)
        } else if (m.event !== 'Stdout' && out.other.length < 5) out.other.push(m)
      })
      started = b.invoke('plugin:shell|spawn', {
        program: 'exec-ps',
        args: ['-NoProfile', '-NonInteractive', '-Command', 'npm run build'],
        options: { cwd: ${JSON.stringify(cwd)} },
        onEvent: ch,
      })
      started.catch((e) => resolve({ failed: String(e) }))
    })
    // The end marker comes after "Terminated": wait until the channel has let go.
    await until(() => ch.endIndex !== null && ch.nextIndex >= ch.endIndex, 30000, 'the channel letting go')
    out.exit = exit
    await report(out)
    ${opts.close ? "await b.invoke('plugin:window|close', { label: 'main' })" : ''}
  })
`

// Two programs stream at once; the page's first fetch of a long line fails (as a
// failed request to the host would). Each program's lines must still come in
// order up to its "Terminated", the one whose fetch failed one line short, and
// its channel's lost handler told of the gap in its turn (after line 49).
const twoStreamsPage = (cwd: string) => `
  onPage('load', async () => {
    const b = window.__TAVRIN_BRIDGE__
    const invoke = b.invoke
    let fetches = 0
    b.invoke = function (cmd, args, options) {
      if (cmd === 'plugin:channel|fetch' && fetches++ === 0) return Promise.reject('the test failed this fetch')
      return invoke.call(b, cmd, args, options)
    }
    const run = () => new Promise((resolve) => {
      const out = { count: 0, bad: 0, last: 0, lost: [] }
      const ch = new b.EventChannel((m) => {
        if (m.event === 'Stdout' && m.payload.startsWith('line ')) {
          const n = parseInt(m.payload.slice(5), 10)
          if (n <= out.last) out.bad++
          out.last = n
          out.count++
        } else if (m.event === 'Terminated') resolve({ ...out, exit: m.payload })
      }, (index, reason) => out.lost.push({ index, afterLine: out.last, reason }))
      b.invoke('plugin:shell|spawn', {
        program: 'exec-ps',
        args: ['-NoProfile', '-NonInteractive', '-Command', 'npm run build'],
        options: { cwd: ${JSON.stringify(cwd)} },
        onEvent: ch,
      }).catch((e) => resolve({ failed: String(e) }))
    })
    const runs = await Promise.all([run(), run()])
    report({
      runs: runs.map((r) => r.count).sort((a, b) => a - b),
      bad: runs.map((r) => r.bad),
      last: runs.map((r) => r.last),
      exits: runs.map((r) => r.exit),
      fetchFailed: fetches > 0,
      lost: runs.flatMap((r) => r.lost),
    })
    await b.invoke('plugin:window|close', { label: 'main' })
  })
`

describe('spawned output in the real window', () => {
  it('streams 200,000 lines whole and in order, then the page closes the window', async () => {
    const cwd = printingProject(200_000)
    probe.start(streamPage(cwd, { close: true }))
    const data = await probe.report(180_000)
    expect(data).toEqual({ count: 200_000, bad: 0, afterEnd: 0, other: [], exit: { code: 0, signal: null } })
    expect(await probe.exited()).toBe(0)
  }, 240_000)

  it('streams two programs at once through fetched lines, and one failed fetch holds up nothing behind it', async () => {
    const cwd = longLinesProject(2_000)
    probe.start(twoStreamsPage(cwd))
    const data = await probe.report(120_000)
    expect(data).toEqual({
      runs: [1_999, 2_000],
      bad: [0, 0],
      last: [2_000, 2_000],
      exits: [{ code: 0, signal: null }, { code: 0, signal: null }],
      fetchFailed: true,
      lost: [{ index: expect.any(Number), afterLine: 49, reason: 'the test failed this fetch' }],
    })
    expect(await probe.exited()).toBe(0)
  }, 180_000)

  it('ends with code 0 on SIGTERM in the middle of a stream, and its program with it', async () => {
    const cwd = printingProject(5_000_000)
    probe.start(streamPage(cwd, { reportAfter: 10_000 }))
    const data = await probe.report<{ pid: number }>(120_000)
    expect(data.pid).toBeGreaterThan(1)
    const exit = await Promise.race([probe.stop(), new Promise((r) => setTimeout(() => r('still running'), 60_000))])
    expect(exit).toBe(0)
    // The program's group is killed at exit; its members may take a moment to be reaped.
    const gone = async () => {
      const deadline = Date.now() + 30_000
      for (;;) {
        try {
          process.kill(-data.pid, 0)
        } catch {
          return true
        }
        if (Date.now() > deadline) return false
        await new Promise((r) => setTimeout(r, 100))
      }
    }
    expect(await gone()).toBe(true)
  }, 240_000)
})
