import type { LinkEnv, TimerHandle } from './env.ts'

/**
 * A link's own heart-beat: waits `interval`, pings and waits for the outcome, and
 * again, until a ping fails or `stop` is called (the link closed). Stopping clears
 * the waiting timer at once; calling it again does nothing.
 */
export class Heartbeat {
  private timer: TimerHandle | null = null
  private stopped = false

  constructor(
    private readonly env: Pick<LinkEnv, 'setTimeout' | 'clearTimeout'>,
    private readonly interval: number,
    private readonly ping: () => Promise<unknown>,
  ) {}

  start(): void {
    this.wait()
  }

  stop(): void {
    this.stopped = true
    if (this.timer === null) return
    this.env.clearTimeout(this.timer)
    this.timer = null
  }

  private wait(): void {
    if (this.stopped) return
    this.timer = this.env.setTimeout(() => {
      this.timer = null
      void this.beat()
    }, this.interval)
  }

  private async beat(): Promise<void> {
    try {
      await this.ping()
    } catch {
      this.stop()
      return
    }
    this.wait()
  }
}
