// The latency benchmark's figures: each action's samples (settled time, its computation,
// the floor click made beside it, the repaints), their medians against the action's goal,
// and the ratio of the worst action's settled time to its floor plus computation.
export type Goal =
  /** Settled time over the floor at most `limitMs` (page switches). */
  | { kind: 'overFloor'; limitMs: number }
  /** Over the floor at most the computation plus `slackMs`, in one repaint. */
  | { kind: 'compute'; slackMs: number }
  /** Settled time at most `factor` times the computation. */
  | { kind: 'ofCompute'; factor: number }
  | { kind: 'none' }

export interface Sample {
  settledMs: number
  floorMs: number
  bursts: number
  computeMs?: number
}

interface Figure {
  goal: Goal
  samples: Sample[]
  errors: string[]
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b)
  const m = s.length >> 1
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2
}
const ms = (x: number) => x.toFixed(1)
const verdict = (met: boolean) => (met ? 'met' : 'MISSED')

export class Figures {
  private readonly figures = new Map<string, Figure>()
  private readonly gaps = new Map<string, { values: number[]; limitMs: number; buildMs: number[] }>()
  private readonly notes: string[] = []

  private figure(key: string, goal: Goal): Figure {
    let f = this.figures.get(key)
    if (!f) this.figures.set(key, (f = { goal, samples: [], errors: [] }))
    return f
  }

  add(key: string, goal: Goal, sample: Sample): void {
    this.figure(key, goal).samples.push(sample)
  }

  fail(key: string, goal: Goal, message: string): void {
    this.figure(key, goal).errors.push(message)
  }

  /** A longest gap between frames, against its limit. */
  gap(key: string, longestMs: number, buildMs: number, limitMs: number): void {
    let g = this.gaps.get(key)
    if (!g) this.gaps.set(key, (g = { values: [], limitMs, buildMs: [] }))
    g.values.push(longestMs)
    g.buildMs.push(buildMs)
  }

  note(line: string): void {
    this.notes.push(line)
  }

  /** The figure lines; the ratio is left to the caller to print last. */
  lines(): { lines: string[]; ratio: number; worst: string } {
    const out = [...this.notes]
    let ratio = NaN
    let worst = ''
    for (const [key, f] of this.figures) {
      for (const e of f.errors) out.push(`${key}_error: ${e}`)
      if (f.samples.length === 0) continue
      const settled = median(f.samples.map((s) => s.settledMs))
      const floor = median(f.samples.map((s) => s.floorMs))
      const computes = f.samples.filter((s) => s.computeMs !== undefined).map((s) => s.computeMs!)
      const compute = computes.length ? median(computes) : undefined
      const bursts = f.samples.map((s) => s.bursts)
      const over = settled - floor
      const g = f.goal
      out.push(`${key}_runs: ${f.samples.length}`)
      out.push(`${key}_settled_ms: ${ms(settled)}${g.kind === 'ofCompute' && compute !== undefined ? `  # goal <= ${g.factor} x compute = ${ms(g.factor * compute)}: ${verdict(settled <= g.factor * compute)}` : ''}`)
      if (compute !== undefined) out.push(`${key}_compute_ms: ${ms(compute)}`)
      out.push(`${key}_floor_ms: ${ms(floor)}`)
      let overGoal = ''
      if (g.kind === 'overFloor') overGoal = `  # goal <= ${g.limitMs}: ${verdict(over <= g.limitMs)}`
      if (g.kind === 'compute') {
        const limit = (compute ?? 0) + g.slackMs
        overGoal = `  # goal <= compute + ${g.slackMs} = ${ms(limit)}: ${verdict(over <= limit)}`
      }
      out.push(`${key}_over_floor_ms: ${ms(over)}${overGoal}`)
      const repaintGoal = g.kind === 'compute' ? `  # goal 1: ${verdict(Math.max(...bursts) === 1)} (${bursts.join(',')})` : `  # (${bursts.join(',')})`
      out.push(`${key}_repaints: ${median(bursts)}${repaintGoal}`)
      const r = settled / (floor + (compute ?? 0))
      if (!(r <= ratio)) {
        ratio = r
        worst = key
      }
    }
    for (const [key, g] of this.gaps) {
      const longest = Math.max(...g.values)
      out.push(`${key}_build_ms: ${ms(median(g.buildMs))}`)
      out.push(`${key}_longest_frame_gap_ms: ${ms(longest)}  # goal <= ${g.limitMs}: ${verdict(longest <= g.limitMs)}`)
    }
    return { lines: out, ratio, worst }
  }
}
