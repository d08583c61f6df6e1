import type { LinkEnv } from '@link/index.ts'
import type { SdkRuntime } from '@sdk/runtime.ts'

interface Timer {
  id: number
  due: number
  fn: () => void
}

const quiet = { log: () => {}, warn: () => {}, error: () => {} }

/** Lets every pending promise callback and I/O callback run (real event loop turns). */
export async function flush(turns = 3): Promise<void> {
  for (let i = 0; i < turns; i++) await new Promise((resolve) => setImmediate(resolve))
}

/**
 * A hand-driven clock for the links, the SDK and the device manager: nothing fires
 * until `advance`, which runs the due timers in time order and lets the promises each
 * one starts settle before the next. Endless timers (the heart-beat) are harmless.
 */
export class ManualClock {
  now = 0
  private timers: Timer[] = []
  private nextId = 1

  readonly env: LinkEnv = {
    now: () => this.now,
    setTimeout: (fn, ms) => this.schedule(fn, ms),
    clearTimeout: (handle) => {
      this.timers = this.timers.filter((t) => t.id !== handle)
    },
    console: quiet,
    allocBytes: (size) => new Uint8Array(size),
  }

  readonly runtime: SdkRuntime = {
    now: () => this.now,
    sleep: (ms) => new Promise((resolve) => this.schedule(() => resolve(), ms)),
    random: () => 0.5,
    diag: quiet,
  }

  schedule(fn: () => void, ms: number): number {
    const id = this.nextId++
    this.timers.push({ id, due: this.now + Math.max(0, ms), fn })
    return id
  }

  /** Moves the clock forward by `ms`, running what falls due on the way. */
  async advance(ms: number): Promise<void> {
    const target = this.now + ms
    await flush()
    for (;;) {
      const due = this.timers.filter((t) => t.due <= target).sort((a, b) => a.due - b.due || a.id - b.id)[0]
      if (!due) break
      this.timers = this.timers.filter((t) => t !== due)
      this.now = due.due
      due.fn()
      await flush()
    }
    this.now = target
  }
}
