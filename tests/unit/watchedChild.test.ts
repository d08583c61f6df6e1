import { describe, expect, it } from 'vitest'
import { startWatched, type End } from '../../bench/watched-child.mjs'

// The benchmark drivers' wait for a child's line: it settles however the child ends (also
// when it ended before the wait or the stop began) and a failure says what was missing,
// how long it waited, how the child ended and the last lines it printed.

interface Case {
  name: string
  command?: string
  /** Shell text, run with `sh -c`. */
  script: string
  /** The wait's error, or undefined when the wait succeeds. */
  error?: RegExp
  /** Text the error must not hold. */
  notError?: RegExp
  /** What stop() answers. */
  end: Partial<End>
}

const cases: Case[] = [
  { name: 'the line while it runs; stop ends it', script: 'echo starting >&2; echo ready >&2; exec sleep 30', end: { signal: 'SIGTERM' } },
  { name: 'the line just before it exits', script: 'echo ready >&2', end: { code: 0 } },
  {
    name: 'no line in time: what, how long, still running, its lines',
    script: 'echo starting >&2; exec sleep 30',
    error: /^sh: waited 300 ms for the line "ready"; it was still running; its last lines:\n {4}starting$/,
    end: { signal: 'SIGTERM' },
  },
  {
    name: 'an exit before the line, with its code',
    script: 'echo "no config" >&2; exit 3',
    error: /^sh: it ended after \d+ ms, before the line "ready": it exited with code 3; its last lines:\n {4}no config$/,
    end: { code: 3 },
  },
  {
    name: 'a signal before the line, and silence',
    script: 'kill -9 $$',
    error: /: it was ended by SIGKILL; it printed nothing$/,
    end: { signal: 'SIGKILL' },
  },
  {
    name: 'only the last 20 lines',
    script: 'seq 1 30 >&2; exit 1',
    error: /lines:\n {4}11\n[^]* {4}30$/,
    notError: / {4}10\n/,
    end: { code: 1 },
  },
  {
    name: 'a command that does not start',
    command: '/nonexistent/host',
    script: '',
    error: /^\/nonexistent\/host: it ended after \d+ ms, before the line "ready": it did not start: spawn \/nonexistent\/host ENOENT; it printed nothing$/,
    end: { error: expect.any(Error) },
  },
]

describe('watched child', () => {
  it.concurrent.each(cases)('$name', async (c) => {
    let seen = false
    const run = startWatched(c.command ?? 'sh', ['-c', c.script], { stdio: ['ignore', 'ignore', 'pipe'] }, (line) => {
      if (line === 'ready') seen = true
    })
    const waited = run.until(() => 'the line "ready"', () => seen, 300).then(
      () => undefined,
      (e: Error) => e,
    )
    const error = await waited
    if (c.error) {
      expect(error?.message).toMatch(c.error)
      if (c.notError) expect(error?.message).not.toMatch(c.notError)
    } else expect(error).toBeUndefined()
    // Settles although the child may have ended long before.
    await new Promise((r) => setTimeout(r, 100))
    expect(await run.stop()).toMatchObject(c.end)
  })
})
