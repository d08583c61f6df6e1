import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process'
import { createInterface } from 'node:readline'
import { builtExecutable } from './build.ts'

/** One line the simulator printed: an event with its fields. */
export interface SimReport {
  event: string
  [field: string]: unknown
}

/** A frame the simulator received from the tool. */
export interface FrameReport extends SimReport {
  event: 'frame'
  link: 'app' | 'sys'
  conn: number
  type: number
  callId?: number
  kind?: number
  /** The frame's length field: the bytes after it. */
  length: number
  /** Payload bytes (after the call id, or after the type for byte messages). */
  size: number
  payload?: string
  text?: string
}

export type FrameFilter = Partial<Pick<FrameReport, 'link' | 'conn' | 'type' | 'callId' | 'kind'>>

export interface PhoneSimOptions {
  /** Each simulated phone its own loopback address. */
  address?: string
  port?: number
  /** Behaviours to enable at start: name, or [name, options]. */
  behaviours?: Array<string | [string, unknown]>
  /** Milliseconds to wait for the listening line. */
  startTimeout?: number
}

type Waiter = { match: (r: SimReport) => boolean; resolve: (r: SimReport) => void }

/**
 * Spawns the phone simulator and talks to it over its control channel (JSON lines on
 * stdin and stdout). Reports are kept in arrival order; `next` takes the first one not
 * taken yet that matches, waiting for it when needed.
 */
export class PhoneSim {
  readonly reports: SimReport[] = []
  private taken = new Set<SimReport>()
  private waiters: Waiter[] = []
  private nextId = 1
  private exited: Promise<number | null>
  private stderr = ''

  private constructor(
    private readonly child: ChildProcessWithoutNullStreams,
    readonly address: string,
    public port = 0,
  ) {
    this.exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)))
    child.stderr.on('data', (chunk) => (this.stderr += String(chunk)))
    createInterface({ input: child.stdout }).on('line', (line) => this.onLine(line))
  }

  static async start(options: PhoneSimOptions = {}): Promise<PhoneSim> {
    const address = options.address ?? '127.0.0.1'
    const args = ['--addr', address, '--port', String(options.port ?? 0)]
    for (const b of options.behaviours ?? []) {
      args.push('--behaviour', typeof b === 'string' ? b : `${b[0]}=${JSON.stringify(b[1])}`)
    }
    const child = spawn(builtExecutable('tools/phone-sim/phone-sim'), args, { stdio: 'pipe' })
    const sim = new PhoneSim(child, address)
    const listening = sim.next((r) => r.event === 'listening', options.startTimeout ?? 30_000)
    const failed = sim.exited.then((code) => {
      throw new Error(`phone-sim exited with ${code} before listening: ${sim.stderr.trim()}`)
    })
    const report = await Promise.race([listening, failed])
    sim.port = report.port as number
    return sim
  }

  /** The simulator's process id (for reading its memory use). */
  get pid(): number {
    return this.child.pid ?? 0
  }

  /** ws://address:port/wsApp or /wsSys. */
  url(link: 'app' | 'sys' = 'app'): string {
    return `ws://${this.address}:${this.port}/${link === 'app' ? 'wsApp' : 'wsSys'}`
  }

  /** Sends one control command and waits for its acknowledgement; fails on its error. */
  async command(command: Record<string, unknown>, timeoutMs = 30_000): Promise<SimReport> {
    const id = this.nextId++
    this.send({ ...command, id })
    const answer = await this.next((r) => r.id === id && (r.event === 'ok' || r.event === 'error'), timeoutMs)
    if (answer.event === 'error') throw new Error(`phone-sim ${String(command.cmd)}: ${String(answer.message)}`)
    return answer
  }

  /** Sends one control command without waiting. */
  send(command: Record<string, unknown>): void {
    this.child.stdin.write(JSON.stringify(command) + '\n')
  }

  /** Takes the first report not taken yet that matches, waiting up to `timeoutMs` for it. */
  next(match: (r: SimReport) => boolean, timeoutMs = 30_000): Promise<SimReport> {
    const found = this.reports.find((r) => !this.taken.has(r) && match(r))
    if (found) {
      this.taken.add(found)
      return Promise.resolve(found)
    }
    return new Promise((resolve, reject) => {
      const waiter: Waiter = {
        match,
        resolve: (r) => {
          clearTimeout(timer)
          resolve(r)
        },
      }
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== waiter)
        reject(new Error(`phone-sim: no matching report in ${timeoutMs} ms; last: ${JSON.stringify(this.reports.slice(-3))}`))
      }, timeoutMs)
      this.waiters.push(waiter)
    })
  }

  /** The next frame received whose fields equal those of `filter` (link, conn, type, callId). */
  nextFrame(filter: FrameFilter = {}, timeoutMs?: number): Promise<FrameReport> {
    const wanted = Object.entries(filter)
    return this.next(
      (r) => r.event === 'frame' && wanted.every(([key, value]) => r[key] === value),
      timeoutMs,
    ) as Promise<FrameReport>
  }

  /** Waits until a connection is open on `link`. */
  connected(link: 'app' | 'sys' = 'app', timeoutMs?: number): Promise<SimReport> {
    return this.next((r) => r.event === 'connected' && r.link === link, timeoutMs)
  }

  /** Ends the simulator (its pid only) and waits for it to exit. */
  async stop(): Promise<void> {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return
    this.child.stdin.end()
    const quit = await Promise.race([this.exited.then(() => true), delay(2_000).then(() => false)])
    if (!quit && this.child.pid) process.kill(this.child.pid, 'SIGKILL')
    await this.exited
  }

  private onLine(line: string): void {
    let report: SimReport
    try {
      report = JSON.parse(line) as SimReport
    } catch {
      report = { event: 'unparsed', line }
    }
    this.reports.push(report)
    const waiter = this.waiters.find((w) => w.match(report))
    if (waiter) {
      this.waiters = this.waiters.filter((w) => w !== waiter)
      this.taken.add(report)
      waiter.resolve(report)
    }
  }
}

function delay(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms))
}
