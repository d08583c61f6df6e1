// A byte budget for the pictures that history steps hold. Each step keeps a full
// canvas (10.4 MB at 1080 × 2400); over the budget the oldest steps lose their
// pictures but keep their word and snippet line.

export const DEFAULT_HISTORY_BUDGET = 1024 * 1024 * 1024

interface Step {
  img: { canvas: { width: number; height: number } } | null
}

export const pictureBytes = (step: Step): number => (step.img ? step.img.canvas.width * step.img.canvas.height * 4 : 0)

export class HistoryBudget {
  constructor(readonly limitBytes: number) {}

  limitText(): string {
    return `${Math.round(this.limitBytes / (1024 * 1024))} MB`
  }

  /** Releases the oldest pictures until the rest fit; the step at `current` is always kept. Returns how many went. */
  trim<S extends Step>(steps: S[], current: number, release: (step: S) => void): number {
    let total = steps.reduce((n, s) => n + pictureBytes(s), 0)
    let released = 0
    for (let i = 0; i < steps.length && total > this.limitBytes; i++) {
      if (i === current || !steps[i].img) continue
      total -= pictureBytes(steps[i])
      release(steps[i])
      released++
    }
    return released
  }
}
