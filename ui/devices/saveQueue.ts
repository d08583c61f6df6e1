/**
 * Runs a save at most once at a time. A request while one runs makes one waiting save;
 * further requests join that waiting one, which reads the state only when it starts,
 * so the last save always writes the latest state and no two saves interleave.
 */
export class SaveQueue {
  private running: Promise<void> | null = null
  private waiting: Promise<void> | null = null

  /** `save` must not reject; a rejection is passed to `onError` and the queue goes on. */
  constructor(
    private readonly save: () => Promise<void>,
    private readonly onError: (error: unknown) => void = () => {},
  ) {}

  /** Resolves when a save that started after this call has finished. */
  request(): Promise<void> {
    if (this.waiting) return this.waiting
    if (!this.running) return this.start()
    const waiting = this.running.then(() => {
      this.waiting = null
      return this.start()
    })
    this.waiting = waiting
    return waiting
  }

  private start(): Promise<void> {
    const run: Promise<void> = this.save()
      .catch(this.onError)
      .then(() => {
        // With a save waiting, the queue stays busy until it starts: a request in
        // between joins it instead of starting a second save beside it.
        if (this.running === run && !this.waiting) this.running = null
      })
    this.running = run
    return run
  }
}
