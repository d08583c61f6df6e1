// The driver's side of click-watch (bench/latency/watch), the benchmarks' one input
// and screen-watch path: one process for the run, a command a line, each answered by a
// JSON line; an answer that is late past the command's own deadline ends the process,
// and the next command starts a new one.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process'
import { createInterface } from 'node:readline'

export interface Rect {
  x: number
  y: number
  width: number
  height: number
}
export interface Point {
  x: number
  y: number
}
export interface WindowPlace extends Rect {
  window: number
}
export type Input =
  | { kind: 'click'; x: number; y: number }
  | { kind: 'drag'; from: Point; to: Point }
  /** A key by its X keysym name ("Escape", "a"), sent to the active window. */
  | { kind: 'key'; name: string }

/** What one named part of the watched region did (times from the input). */
export interface PartChanges {
  changes: number
  bursts: number
  firstMs?: number
  lastMs?: number
  changesAt: number[]
}

/** What the watched region did after the input. */
export interface Settled {
  /** Input to the last change. */
  settledMs: number
  firstMs: number
  /** Grabs that differed from the one before. */
  changes: number
  /** Changes grouped into repaints (closer than 50 ms are one). */
  bursts: number
  grabs: number
  grabMs: number
  preparedMs: number
  /** The times of the first changes. */
  changesAt: number[]
  /** Pixels compared in each grab (the region less what is excluded). */
  comparedPixels: number
  parts: Record<string, PartChanges>
}

export interface WatchOptions {
  stillMs?: number
  deadlineMs?: number
}

/** What to watch after an input, in screen coordinates. */
export interface Watched {
  region: Rect
  /** Left out of every comparison (things that change by themselves). */
  exclude?: Rect[]
  /** Parts timed on their own, each less its own exclusions. */
  parts?: Record<string, { rect: Rect; exclude?: Rect[] }>
}

type Answer = Record<string, unknown> & { ok: boolean; error?: string }

const MARGIN_MS = 20_000 // the tool's own waits before the input, and its start

export class ClickWatch {
  private child: ChildProcessWithoutNullStreams | undefined
  private lines: string[] = []
  private wake = () => {}
  private stderr = ''

  constructor(private readonly exe: string) {}

  private async started(): Promise<ChildProcessWithoutNullStreams> {
    if (this.child && this.child.exitCode === null && this.child.signalCode === null) return this.child
    const child = spawn(this.exe, [], { stdio: 'pipe' })
    this.child = child
    this.lines = []
    this.stderr = ''
    child.stderr.on('data', (d) => (this.stderr = (this.stderr + d).slice(-2000)))
    child.on('exit', () => this.wake())
    createInterface({ input: child.stdout }).on('line', (line) => {
      this.lines.push(line)
      this.wake()
    })
    const ready = await this.answer(child, 10_000, 'start')
    if (!ready.ok) throw new Error(`click-watch: ${ready.error}`)
    return child
  }

  private async answer(child: ChildProcessWithoutNullStreams, timeoutMs: number, what: string): Promise<Answer> {
    const deadline = performance.now() + timeoutMs
    for (;;) {
      const line = this.lines.shift()
      if (line !== undefined) return JSON.parse(line) as Answer
      if (child.exitCode !== null || child.signalCode !== null)
        throw new Error(`click-watch ended during "${what}": ${this.stderr.trim()}`)
      if (performance.now() > deadline) {
        child.kill('SIGKILL')
        throw new Error(`click-watch gave no answer to "${what}" within ${timeoutMs} ms`)
      }
      await new Promise<void>((r) => {
        this.wake = r
        setTimeout(r, 50)
      })
    }
  }

  /** Sends one command; fails with the tool's message when it answers an error. */
  async command(line: string, timeoutMs = MARGIN_MS): Promise<Answer> {
    const child = await this.started()
    child.stdin.write(line + '\n')
    const answer = await this.answer(child, timeoutMs, line)
    if (!answer.ok) throw new Error(String(answer.error))
    return answer
  }

  async screen(): Promise<{ width: number; height: number; shm: boolean }> {
    const a = await this.command('screen')
    return { width: Number(a.width), height: Number(a.height), shm: a.shm === true }
  }

  async locate(pid: number): Promise<WindowPlace> {
    const a = await this.command(`locate ${pid}`)
    return { window: Number(a.window), x: Number(a.x), y: Number(a.y), width: Number(a.width), height: Number(a.height) }
  }

  /** Polls until the process shows a window, up to `timeoutMs`. */
  async waitForWindow(pid: number, timeoutMs = 30_000): Promise<WindowPlace> {
    const deadline = performance.now() + timeoutMs
    for (;;) {
      try {
        return await this.locate(pid)
      } catch (e) {
        if (performance.now() > deadline) throw new Error(`no window of process ${pid} within ${timeoutMs} ms: ${(e as Error).message}`)
      }
      await new Promise((r) => setTimeout(r, 200))
    }
  }

  async move(window: number, x: number, y: number): Promise<void> {
    await this.command(`move ${window} ${x} ${y}`)
  }

  /** The input at screen coordinates, then the watch of `watched` (screen coordinates too). */
  async act(window: number, input: Input, watched: Watched, options: WatchOptions = {}): Promise<Settled> {
    const stillMs = options.stillMs ?? 300
    const deadlineMs = options.deadlineMs ?? 10_000
    const a = await this.command(`act ${JSON.stringify({ window, input, ...watched, stillMs, deadlineMs })}`, deadlineMs + MARGIN_MS)
    return a as unknown as Settled
  }

  /** A click at screen coordinates, nothing watched. */
  async tap(x: number, y: number): Promise<void> {
    await this.command(`tap ${Math.round(x)} ${Math.round(y)}`)
  }

  stop(): void {
    if (this.child && this.child.exitCode === null) this.child.stdin.end()
  }
}
