// Runs jobs one at a time, in the order they were added. A job that finishes without
// returning a promise lets the next one start at once, with no turn of the event loop.
export class SerialQueue {
  private jobs: Array<() => Promise<void> | void> = []
  private next = 0
  private running = false

  constructor(private readonly onJobError: (error: unknown) => void) {}

  push(job: () => Promise<void> | void): void {
    this.jobs.push(job)
    if (!this.running) void this.drain()
  }

  /** Drops every job that has not started yet. */
  clear(): void {
    this.jobs = []
    this.next = 0
  }

  private async drain(): Promise<void> {
    this.running = true
    try {
      while (this.next < this.jobs.length) {
        const job = this.jobs[this.next++]
        try {
          const outcome = job()
          if (outcome) await outcome
        } catch (error) {
          this.onJobError(error)
        }
        if (this.next === this.jobs.length) this.clear()
      }
    } finally {
      this.running = false
    }
  }
}
