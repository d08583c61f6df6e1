import { execFile } from 'node:child_process'
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterAll, describe, expect, it } from 'vitest'

// tools/bench-quick.sh against stand-in benchmarks in a folder of their own: its verdicts,
// BENCH_ONLY naming no benchmark, and the ending of what a hung or finished one left running.

const script = fileURLToPath(new URL('../../tools/bench-quick.sh', import.meta.url))

// Each writes the pids of the processes it starts to NAME.pids beside itself.
const BENCHES: Record<string, string> = {
  ok: `echo 'ratio: 0.9'`,
  exits124: `echo 'ratio: 1'; exit 124`,
  // Past the deadline, with one child in the group and one in a session of its own.
  hangs: `here=$(dirname "$0")
setsid sleep 300 & echo $! >"$here/hangs.pids"
sleep 300 & echo $! >>"$here/hangs.pids"
wait`,
  // Ends at once, leaving a process in another session whose parent has ended.
  leaves: `(setsid sleep 300 & echo $! >"$(dirname "$0")/leaves.pids")
echo 'ratio: 0.5'`,
}

interface Case {
  name: string
  targets: string[]
  env?: Record<string, string>
  code: number
  out: RegExp[]
  notOut?: RegExp[]
  /** The stand-in whose pids must be listed in the output and have ended. */
  ends?: string
}

const cases: Case[] = [
  {
    name: 'BENCH_ONLY naming nothing there fails the run and lists the benchmarks',
    targets: ['bench-ok', 'bench-exits124'],
    env: { BENCH_ONLY: 'nosuch' },
    code: 1,
    out: [/^bench-quick: FAILED, BENCH_ONLY names no benchmark nosuch; the benchmarks: ok, exits124$/m],
    notOut: [/^bench-ok:/m, /^bench-exits124:/m],
  },
  {
    name: 'a typo among good names runs the good ones and fails the run',
    targets: ['bench-ok', 'bench-exits124'],
    env: { BENCH_ONLY: 'ok,exit124' },
    code: 1,
    out: [/^bench-ok: ok in \d+ s, ratio: 0\.9$/m, /^bench-quick: FAILED, BENCH_ONLY names no benchmark exit124; the benchmarks: ok, exits124$/m],
    notOut: [/^bench-exits124:/m, /of \d+ failed/],
  },
  {
    name: 'its own exit code 124 is an exit code, not a hang',
    targets: ['bench-exits124'],
    code: 1,
    out: [/^bench-exits124: FAILED, exit code 124 after/m],
    notOut: [/hung/],
  },
  {
    name: 'past its deadline, what it started is listed and ended, in its group or not',
    targets: ['bench-hangs', 'bench-ok'],
    code: 1,
    out: [/^bench-hangs: hung, still running after 1 s/m, /^bench-hangs: FAILED, hung past its deadline of 1 s/m, /^bench-ok: ok/m],
    ends: 'hangs',
  },
  {
    name: 'a process left in another session after it ended is listed and ended',
    targets: ['bench-leaves'],
    code: 0,
    out: [/^bench-leaves: processes it started still ran 5 s after it ended/m, /^bench-leaves: ok in \d+ s, ratio: 0\.5$/m],
    ends: 'leaves',
  },
]

const stateOf = (pid: number) => {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1][0]
  } catch {
    return 'gone'
  }
}
const started: number[] = []
const dirs: string[] = []

afterAll(() => {
  // A stand-in the script failed to end is ended here, if the pid is still its.
  for (const pid of started) {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8') === 'sleep\u0000300\u0000') process.kill(pid, 'SIGKILL')
    } catch {
      // ended
    }
  }
  for (const dir of dirs) rmSync(dir, { recursive: true, force: true })
})

function run(c: Case, dir: string): Promise<{ code: number; out: string }> {
  const env = { ...process.env, BENCH_ONLY: '', BENCH_DEADLINE: '1', BENCH_DIR: join(dir, 'bench'), BENCH_LOGS: join(dir, 'logs'), ...c.env }
  return new Promise((resolve) => {
    execFile('bash', [script, ...c.targets], { env }, (error, stdout, stderr) => {
      resolve({ code: error ? Number(error.code) : 0, out: stdout + stderr })
    })
  })
}

describe('bench-quick', () => {
  it.concurrent.each(cases)('$name', async (c) => {
    const dir = mkdtempSync(join(tmpdir(), 'tavrin-bench-quick-test-'))
    dirs.push(dir)
    mkdirSync(join(dir, 'bench'))
    for (const [name, body] of Object.entries(BENCHES)) writeFileSync(join(dir, 'bench', `${name}.sh`), `${body}\n`)
    const { code, out } = await run(c, dir)
    for (const re of c.out) expect(out).toMatch(re)
    for (const re of c.notOut ?? []) expect(out).not.toMatch(re)
    expect(code, out).toBe(c.code)
    if (c.ends) {
      const pids = readFileSync(join(dir, 'bench', `${c.ends}.pids`), 'utf8').trim().split('\n').map(Number)
      started.push(...pids)
      for (const pid of pids) {
        expect(out).toMatch(new RegExp(`^ {4}TERM ${pid} sleep 300$`, 'm'))
        // Gone, or a zombie its new parent has not reaped.
        expect(['gone', 'Z']).toContain(stateOf(pid))
      }
    }
  })
})
