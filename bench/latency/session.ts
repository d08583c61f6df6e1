// One start of the real window for the latency benchmark: the probe host with the
// benchmark's page script (bench/window/probe.mjs's startProbe), the call channel to
// that script, and the window's place on screen. An action is the page's prepare (where
// to click, the parts to time on their own, anything to leave out), the input and the
// watch of the whole window through click-watch, then the page's finish (the outcome
// checked, the computation's time).
import { startCallChannel, type CallChannel } from '../call-channel.ts'
import { startProbe, type BenchProbe } from '../window/probe.mjs'
import type { ClickWatch, Input, Rect, Settled, WatchOptions, Watched, WindowPlace } from './clickWatch.ts'
import { latencyPageScript } from './pageScript.ts'

export interface SessionOptions {
  probe: string
  root: string
  env: NodeJS.ProcessEnv
  entries: number
  watch: ClickWatch
}

interface Plan {
  input: Input
  /** Page coordinates; a part is a rectangle or one with rectangles of its own left out. */
  parts?: Record<string, Rect | { rect: Rect; exclude?: Rect[] }>
  exclude?: Rect[]
}

export interface Outcome extends Settled {
  computeMs?: number
  [field: string]: unknown
}

const CALL_MS = 120_000

export class Session {
  private broken: Error | undefined

  private constructor(
    private readonly probe: BenchProbe,
    private readonly channel: CallChannel,
    private readonly watch: ClickWatch,
    readonly place: WindowPlace,
  ) {
    probe.child.once('exit', (code, signal) => {
      this.broken ??= new Error(`the window ended (${code ?? signal})`)
      channel.fail(this.broken)
    })
  }

  static async start(options: SessionOptions): Promise<Session> {
    let kill = () => {}
    const channel = await startCallChannel({ global: 'latencyBench', callMs: CALL_MS, onStuck: () => kill() })
    const probe = startProbe(options.probe, latencyPageScript(options.root, channel.pageScript), { env: options.env })
    kill = () => probe.child.kill('SIGKILL')
    try {
      const exited = new Promise<never>((_, reject) =>
        probe.child.once('exit', (code) => reject(new Error(`the window ended (${code}) before its page answered`))),
      )
      const timeout = new Promise<never>((_, reject) => setTimeout(() => reject(new Error('the page did not answer within 60 s')), 60_000))
      await Promise.race([channel.ready, exited, timeout])
      const boot = await channel.callWithin<{ innerWidth: number; innerHeight: number; entries: number }>(
        180_000,
        'setup',
        'boot',
        { entries: options.entries },
      )
      if (boot.entries !== options.entries) throw new Error(`the log holds ${boot.entries} entries, not ${options.entries}`)
      const place = await options.watch.waitForWindow(probe.child.pid!)
      // The page's coordinates are the window's client area's: the two must be one size.
      if (place.width !== boot.innerWidth || place.height !== boot.innerHeight)
        throw new Error(`the window is ${place.width}x${place.height} on screen but its page ${boot.innerWidth}x${boot.innerHeight}`)
      return new Session(probe, channel, options.watch, place)
    } catch (e) {
      channel.close()
      await probe.stop()
      throw e
    }
  }

  get alive(): boolean {
    return this.broken === undefined
  }

  /** A setup step of the page (bench/latency/page/*.js: `setups`). */
  setup<T = unknown>(name: string, options: Record<string, unknown> = {}, timeoutMs = CALL_MS): Promise<T> {
    return this.channel.callWithin<T>(timeoutMs, 'setup', name, options)
  }

  /** One action: the page's prepare, the input and the watch, the page's finish. */
  async act(name: string, options: Record<string, unknown> = {}, watch: WatchOptions = {}): Promise<Outcome> {
    const plan = await this.channel.call<Plan>('prepare', name, options)
    const { x, y } = this.place
    const at = (p: { x: number; y: number }) => ({ x: x + p.x, y: y + p.y })
    const input: Input =
      plan.input.kind === 'click'
        ? { kind: 'click', ...at(plan.input) }
        : plan.input.kind === 'drag'
          ? { kind: 'drag', from: at(plan.input.from), to: at(plan.input.to) }
          : plan.input
    const onScreen = (r: Rect) => ({ x: x + r.x, y: y + r.y, width: r.width, height: r.height })
    const parts: NonNullable<Watched['parts']> = {}
    for (const [key, part] of Object.entries(plan.parts ?? {})) {
      const { rect, exclude = [] } = 'rect' in part ? part : { rect: part }
      parts[key] = { rect: onScreen(rect), exclude: exclude.map(onScreen) }
    }
    // The whole client area: everything the click changes is on screen there.
    const watched: Watched = { region: onScreen({ x: 0, y: 0, width: this.place.width, height: this.place.height }), exclude: (plan.exclude ?? []).map(onScreen), parts }
    let settled: Settled
    try {
      settled = await this.watch.act(this.place.window, input, watched, watch)
    } catch (e) {
      throw new Error(`${name}: ${(e as Error).message}`)
    }
    const done = await this.channel.callWithin<Record<string, unknown>>((watch.deadlineMs ?? 10_000) + CALL_MS, 'finish', name, options)
    const computed = (done as { computeMs?: unknown }).computeMs
    // What the page computed reaches the screen after it: a figure settled sooner saw only the press.
    if (typeof computed === 'number' && settled.settledMs < computed) {
      const why = `${name}: the screen settled at ${settled.settledMs.toFixed(1)} ms, before the page's ${computed.toFixed(1)} ms of work ended; watch longer (stillMs)`
      // A quick run only shows that the bench works; a loaded machine may hold the screen longer.
      if (process.env.BENCH_QUICK !== '1') throw new Error(why)
      console.error(`bench-latency: warning: ${why}`)
    }
    return { ...settled, ...done }
  }

  async stop(): Promise<void> {
    this.channel.close()
    await this.probe.stop()
  }
}
