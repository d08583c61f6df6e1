import type { ChildProcess } from 'node:child_process'
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { childExit } from './childExit'
import { sanitizerReport } from './sanitizer'

// Rounds that end the host while exec-ps commands run in it: a seeded plan of
// endings and delays, a project whose programs stream output and record their
// process ids, and the checks of each round's end: exit code 0, no sanitizer
// report, no program left running.

/** How the host is ended: a signal, or the title bar's close button and its confirmation. */
export type Ending = 'SIGTERM' | 'close'

export const SHUTDOWN_ROUNDS = 20
/** The latest ending of a round, counted from the moment all its programs run. */
const MAX_DELAY_MS = 1_500
/** How long a host may take to exit once ended before the round counts it as hanging. */
const EXIT_WAIT_MS = 30_000
/** How long the host's programs may take to go once it exited. */
const GONE_WAIT_MS = 5_000

/** The rounds to run: SHUTDOWN_ROUNDS from the environment (a quick local run), else the constant. */
export function roundCount(): number {
  const text = process.env.SHUTDOWN_ROUNDS
  if (text === undefined || text === '') return SHUTDOWN_ROUNDS
  const n = Number(text)
  if (!Number.isInteger(n) || n < 1) throw new Error(`SHUTDOWN_ROUNDS must be a whole number above 0, not "${text}"`)
  return n
}

export interface RoundPlan {
  /** 1-based. */
  round: number
  ending: Ending
  /** From the moment every program runs to the ending. */
  delayMs: number
}

// mulberry32: a small generator whose sequence a printed seed replays.
function seeded(seed: number): () => number {
  let a = seed >>> 0
  return () => {
    a = (a + 0x6d2b79f5) >>> 0
    let t = a
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 2 ** 32
  }
}

/** The rounds' endings taken in turn, each with a delay drawn from SHUTDOWN_SEED (or a new seed). */
export function planRounds(endings: Ending[]): { seed: number; rounds: RoundPlan[] } {
  const text = process.env.SHUTDOWN_SEED
  const seed = text ? Number(text) : Math.floor(Math.random() * 2 ** 32)
  if (!Number.isInteger(seed) || seed < 0) throw new Error(`SHUTDOWN_SEED must be a whole number, not "${text}"`)
  const next = seeded(seed)
  const rounds = Array.from({ length: roundCount() }, (_, i) => ({
    round: i + 1,
    ending: endings[i % endings.length],
    delayMs: Math.round(next() * MAX_DELAY_MS),
  }))
  return { seed, rounds }
}

/** exec-ps runs the project manager's npm forms only: `npm run build` in the round's folder. */
export const RUN_BUILD = ['-NoProfile', '-NonInteractive', '-Command', 'npm run build']
/** Commands the page starts each round: this many `plugin:shell|execute` and as many `plugin:shell|spawn`. */
const EACH_KIND = 2
const PROGRAMS = 2 * EACH_KIND

/**
 * Page-side source of `async (cwd) => …`: starts the round's commands through the
 * page's bridge and resolves once both spawned programs stream lines to the page;
 * throws when a command ends or fails first. Needs nothing else from the page.
 */
export const START_COMMANDS = `async (cwd) => {
  const b = window.__TAVRIN_BRIDGE__
  const args = ${JSON.stringify(RUN_BUILD)}
  const lines = []
  const ended = []
  for (let k = 0; k < ${EACH_KIND}; k++) {
    b.invoke('plugin:shell|execute', { program: 'exec-ps', args, options: { cwd } }).then(
      (r) => ended.push({ execute: k, code: r.code, signal: r.signal, stderr: r.stderr.slice(-500) }),
      (e) => ended.push({ execute: k, failed: String(e) }),
    )
    lines.push(0)
    const ch = new b.EventChannel((m) => {
      if (m.event === 'Stdout' && m.payload.startsWith('line ')) lines[k]++
      else if (m.event === 'Terminated' || m.event === 'Error') ended.push({ spawn: k, event: m.event, payload: m.payload })
    })
    b.invoke('plugin:shell|spawn', { program: 'exec-ps', args, options: { cwd }, onEvent: ch }).catch((e) =>
      ended.push({ spawn: k, failed: String(e) }),
    )
  }
  const end = Date.now() + 60000
  for (;;) {
    if (ended.length) throw new Error('a command ended while the host ran: ' + JSON.stringify(ended).slice(0, 2000))
    if (lines.every((n) => n > 0)) return
    if (Date.now() > end) throw new Error('no lines from the spawned programs in 60 s: ' + JSON.stringify(lines))
    await new Promise((r) => setTimeout(r, 20))
  }
}`

/** One process the round's programs recorded: its id, its start time (so a reused id is told apart) and what it is. */
interface Program {
  pid: number
  start: string
  what: string
}

// Each program (node) records itself, the ancestors in its process group (npm, sh) and
// the child it starts (sleep), then prints a line every 2 ms until it is ended.
const PRINT_JS = (pidDir: string) => `
const { spawn } = require('node:child_process')
const { readFileSync, renameSync, writeFileSync } = require('node:fs')
const stat = (pid) => {
  const s = readFileSync('/proc/' + pid + '/stat', 'utf8')
  const f = s.slice(s.lastIndexOf(')') + 2).split(' ')
  return { ppid: Number(f[1]), pgrp: Number(f[2]), start: f[19] }
}
const what = (pid) => readFileSync('/proc/' + pid + '/cmdline', 'utf8').split('\\0').filter(Boolean).join(' ')
const child = spawn('sleep', ['120'], { stdio: 'ignore' })
const me = stat(process.pid)
const programs = [{ pid: process.pid, start: me.start, what: what(process.pid) }]
for (let p = me.ppid; p > 1; ) {
  const s = stat(p)
  if (s.pgrp !== me.pgrp) break
  programs.push({ pid: p, start: s.start, what: what(p) })
  p = s.ppid
}
programs.push({ pid: child.pid, start: stat(child.pid).start, what: 'sleep 120' })
const file = ${JSON.stringify(pidDir)} + '/' + process.pid
writeFileSync(file + '.tmp', JSON.stringify(programs))
renameSync(file + '.tmp', file + '.json')
let i = 0
const timer = setInterval(() => process.stdout.write('line ' + ++i + '\\n'), 2)
setTimeout(() => { clearInterval(timer); child.kill() }, 90000)
`

function streamingProject(): { cwd: string; pidDir: string; remove(): void } {
  const cwd = mkdtempSync(join(tmpdir(), 'tavrin-shutdown-'))
  const pidDir = join(cwd, 'pids')
  writeFileSync(join(cwd, 'package.json'), JSON.stringify({ name: 'streaming', version: '1.0.0', private: true, scripts: { build: 'node print.js' } }))
  writeFileSync(join(cwd, 'print.js'), PRINT_JS(pidDir))
  mkdirSync(pidDir)
  return { cwd, pidDir, remove: () => rmSync(cwd, { recursive: true, force: true }) }
}

function recordedPrograms(pidDir: string): Program[] {
  return readdirSync(pidDir)
    .filter((n) => n.endsWith('.json'))
    .flatMap((n) => JSON.parse(readFileSync(join(pidDir, n), 'utf8')) as Program[])
}

const recordingPrograms = (pidDir: string) => readdirSync(pidDir).filter((n) => n.endsWith('.json')).length

/** Still the recorded process and not ended: a zombie has ended (its parent, not the test, reaps it). */
function running(p: Program): boolean {
  try {
    const stat = readFileSync(`/proc/${p.pid}/stat`, 'utf8')
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
    return fields[0] !== 'Z' && fields[19] === p.start
  } catch {
    return false
  }
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms))

export interface Round {
  plan: RoundPlan
  /** The folder whose `npm run build` the commands run. */
  cwd: string
  /** Hands the round its host process right after it was started; `stderr` answers what it wrote so far. */
  host(started: ChildProcess, stderr: () => string): void
  /** Resolves once every program of the round runs and has recorded itself. */
  programsRunning(): Promise<void>
  /** Runs `fn` after the round's checks (closing a browser context, say). */
  finally(fn: () => Promise<void> | void): void
}

/**
 * Starts the host, has its page start the commands, waits for `round.programsRunning()`
 * and `plan.delayMs`, and ends the host as `plan.ending` says; answers the
 * `performance.now()` of the ending.
 */
export type PlayRound = (round: Round) => Promise<number>

interface Outcome {
  line: string
  /** Empty when the round passed. */
  problems: string[]
}

const tail = (text: string, lines = 8) => text.trimEnd().split('\n').slice(-lines).join('\n')

async function oneRound(plan: RoundPlan, play: PlayRound): Promise<Outcome> {
  const project = streamingProject()
  const cleanups: (() => Promise<void> | void)[] = []
  let child: ChildProcess | undefined
  let stderrOf = () => ''
  let exitedAt: number | undefined
  let closed: Promise<unknown> = Promise.resolve()
  let hostError: Error | undefined
  const round: Round = {
    plan,
    cwd: project.cwd,
    host(started, stderr) {
      started.on('error', (e) => (hostError = e))
      // A host that did not start has no id; its 'error' event, a moment later, says why.
      if (started.pid === undefined) throw new Error(`${started.spawnfile} did not start`)
      child = started
      stderrOf = stderr
      started.once('exit', () => (exitedAt = performance.now()))
      closed = childExit(started)
    },
    async programsRunning() {
      const end = Date.now() + 60_000
      while (recordingPrograms(project.pidDir) < PROGRAMS) {
        if (Date.now() > end) throw new Error(`${recordingPrograms(project.pidDir)} of ${PROGRAMS} programs running after 60 s`)
        if (child && (child.exitCode !== null || child.signalCode !== null)) throw new Error('the host ended before its programs ran')
        await sleep(20)
      }
    },
    finally: (fn) => void cleanups.push(fn),
  }
  const name = `round ${plan.round} (${plan.ending} ${plan.delayMs} ms after the programs ran)`
  const problems: string[] = []
  let line: string
  try {
    const endedAt = await play(round)
    if (!child) throw new Error('the round named no host process')
    const host = child
    const ended = () => host.exitCode !== null || host.signalCode !== null
    const end = Date.now() + EXIT_WAIT_MS
    while (!ended() && Date.now() < end) await sleep(10)
    if (!ended()) {
      problems.push(`still running ${EXIT_WAIT_MS / 1000} s after the ending`)
      host.kill('SIGKILL')
    }
    await closed // standard error read to its end
    const stderr = stderrOf()
    const exitMs = exitedAt === undefined ? NaN : Math.round(exitedAt - endedAt)
    line = `${name}: exit code ${host.exitCode}, signal ${host.signalCode}, ${exitMs} ms after the ending`
    if (host.exitCode !== 0 || host.signalCode !== null) problems.push(`exit code ${host.exitCode}, signal ${host.signalCode}; stderr ends:\n${tail(stderr)}`)
  } catch (e) {
    await sleep(0)
    if (hostError) problems.push(`the host process: ${hostError.message}`)
    const status = child && (child.exitCode !== null || child.signalCode !== null) ? `; it had ended: exit code ${child.exitCode}, signal ${child.signalCode}` : ''
    line = `${name}: failed before the host ended${status}`
    problems.push(`failed before the host ended: ${e instanceof Error ? e.message : String(e)}\nstderr ends:\n${tail(stderrOf())}`)
  }
  const host = child
  if (host && host.exitCode === null && host.signalCode === null) {
    host.kill('SIGKILL')
    await closed
  }
  const report = sanitizerReport(stderrOf())
  if (report !== undefined) problems.push(`sanitizer report:\n${report}`)
  // The programs go with the host; they may take a moment to be reaped.
  const end = Date.now() + GONE_WAIT_MS
  let left = recordedPrograms(project.pidDir).filter(running)
  while (left.length && Date.now() < end) {
    await sleep(50)
    left = recordedPrograms(project.pidDir).filter(running)
  }
  if (left.length) {
    problems.push(`programs still running ${GONE_WAIT_MS / 1000} s after the host: ${left.map((p) => `${p.pid} (${p.what})`).join(', ')}`)
    for (const p of left) {
      try {
        process.kill(p.pid, 'SIGKILL')
      } catch {
        // ended between the look and the kill
      }
    }
  }
  for (const fn of cleanups) await fn()
  project.remove()
  return { line, problems }
}

/**
 * Plays every planned round and prints a line for each (exit code, signal, time from the
 * ending to the exit); answers the failed rounds, each with why.
 */
export async function runShutdownRounds(what: string, endings: Ending[], play: PlayRound): Promise<string[]> {
  const { seed, rounds } = planRounds(endings)
  console.log(`${what}: ${rounds.length} rounds, seed ${seed} (SHUTDOWN_SEED=${seed} replays them)`)
  const failures: string[] = []
  const started = performance.now()
  const indent = (text: string) => text.replaceAll('\n', '\n    ')
  for (const plan of rounds) {
    const { line, problems } = await oneRound(plan, play)
    console.log([line, ...problems.map((p) => `  FAILED: ${indent(p)}`)].join('\n'))
    if (problems.length) failures.push(`seed ${seed} round ${plan.round} (${plan.ending} after ${plan.delayMs} ms):\n  ${problems.map(indent).join('\n  ')}`)
  }
  console.log(`${what}: ${failures.length} of ${rounds.length} rounds failed in ${Math.round((performance.now() - started) / 1000)} s (seed ${seed})`)
  return failures
}
