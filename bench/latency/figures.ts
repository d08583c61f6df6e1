// The latency benchmark's figures: each action's samples (first and settled change of
// the whole window, its computation, the floor click made beside it, the repaints, the
// parts timed on their own), their medians against the action's goal, and the ratio:
// the worst of every goal's measured time over its budget (1 or less: all goals met),
// over the goals that could be measured; NaN when none could. A goal over the
// computation is skipped when no computation was timed.
import type { PartChanges } from './clickWatch.ts'

/** An action's goal; every term given must hold. Budgets are over the floor click's time. */
export interface Goal {
  /** First change at most floor + this. */
  firstOverMs?: number
  /** Settled at most floor + this, plus the computation when `withCompute`. */
  settledOverMs?: number
  withCompute?: boolean
  /** Settled at most this many times the computation. */
  ofCompute?: number
  /** A part's last change at most floor + `overMs` (e.g. the log rows, not the drop-down). */
  part?: { name: string; overMs: number }
  maxRepaints?: number
}

export interface Sample {
  firstMs: number
  settledMs: number
  floorMs: number
  bursts: number
  computeMs?: number
  parts: Record<string, PartChanges>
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

/** The goal in words, as printed beside the figures. */
export function goalText(g: Goal): string {
  const terms: string[] = []
  if (g.firstOverMs !== undefined) terms.push(`first <= floor + ${g.firstOverMs}`)
  if (g.settledOverMs !== undefined) terms.push(`settled <= floor + ${g.withCompute ? 'compute + ' : ''}${g.settledOverMs}`)
  if (g.ofCompute !== undefined) terms.push(`settled <= ${g.ofCompute} x compute`)
  if (g.part) terms.push(`${g.part.name} <= floor + ${g.part.overMs}`)
  if (g.maxRepaints !== undefined) terms.push(`repaints <= ${g.maxRepaints}`)
  return terms.length ? terms.join('; ') : 'none (reported only)'
}

export class Figures {
  private readonly figures = new Map<string, Figure>()
  private readonly gaps = new Map<string, { values: number[]; limitMs: number; buildMs: number[] }>()
  private readonly notes: string[] = []
  private errorCount = 0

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
    this.errorCount++
  }

  get failures(): number {
    return this.errorCount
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
    const against = (key: string, what: string, measured: number, budget: number) => {
      const r = measured / budget
      if (!Number.isFinite(r)) return `  # goal <= ${ms(budget)}: not measured`
      if (Number.isNaN(ratio) || r > ratio) {
        ratio = r
        worst = `${key} (${what})`
      }
      return `  # goal <= ${ms(budget)}: ${verdict(measured <= budget)}`
    }
    const skipped = (why: string) => `  # goal skipped: ${why}`
    for (const [key, f] of this.figures) {
      for (const e of f.errors) out.push(`${key}_error: ${e}`)
      if (f.samples.length === 0) continue
      const g = f.goal
      const first = median(f.samples.map((s) => s.firstMs))
      const settled = median(f.samples.map((s) => s.settledMs))
      const floor = median(f.samples.map((s) => s.floorMs))
      const computes = f.samples.map((s) => s.computeMs).filter((c): c is number => Number.isFinite(c))
      const compute = computes.length ? median(computes) : NaN
      const bursts = f.samples.map((s) => s.bursts)
      out.push(`${key}_goal: ${goalText(g)}`)
      out.push(`${key}_runs: ${f.samples.length}`)
      out.push(`${key}_first_ms: ${ms(first)}${g.firstOverMs !== undefined ? against(key, 'first', first, floor + g.firstOverMs) : ''}`)
      let settledGoal = ''
      const noCompute = computes.length ? '' : 'no computation timed'
      if (g.settledOverMs !== undefined)
        settledGoal =
          g.withCompute && noCompute
            ? skipped(noCompute)
            : against(key, 'settled', settled, floor + (g.withCompute ? compute : 0) + g.settledOverMs)
      if (g.ofCompute !== undefined)
        settledGoal +=
          compute > 0 ? against(key, 'settled over compute', settled, g.ofCompute * compute) : skipped(noCompute || 'computation timed at 0 ms')
      out.push(`${key}_settled_ms: ${ms(settled)}${settledGoal}`)
      if (g.part) {
        const name = g.part.name
        // A run whose part showed no change counts with the whole window's settled time.
        const unseen = f.samples.filter((s) => s.parts[name]?.lastMs === undefined).length
        const last = median(f.samples.map((s) => s.parts[name]?.lastMs ?? s.settledMs))
        const note = unseen ? `  (${unseen} of ${f.samples.length} runs saw no change there: settled time used)` : ''
        out.push(`${key}_${name}_ms: ${ms(last)}${against(key, name, last, floor + g.part.overMs)}${note}`)
      }
      const repaintGoal = g.maxRepaints !== undefined ? `  # goal <= ${g.maxRepaints}: ${verdict(Math.max(...bursts) <= g.maxRepaints)}` : ''
      out.push(`${key}_repaints: ${median(bursts)} (${bursts.join(',')})${repaintGoal}`)
      if (computes.length) out.push(`${key}_compute_ms: ${ms(compute)}`)
      out.push(`${key}_floor_ms: ${ms(floor)}`)
      out.push(`${key}_parts: ${partsLine(f.samples)}`)
    }
    for (const [key, g] of this.gaps) {
      const longest = Math.max(...g.values)
      out.push(`${key}_build_ms: ${ms(median(g.buildMs))}`)
      out.push(`${key}_longest_frame_gap_ms: ${ms(longest)}${against(key, 'longest frame gap', longest, g.limitMs)}`)
    }
    return { lines: out, ratio, worst }
  }
}

/** Per part: median first and last change (ms) and the repaints of each run; "-" for a part that did not change. */
function partsLine(samples: Sample[]): string {
  const names = [...new Set(samples.flatMap((s) => Object.keys(s.parts)))]
  if (names.length === 0) return 'none named'
  return names
    .map((name) => {
      const seen = samples.map((s) => s.parts[name]).filter((p) => p && p.changes > 0)
      if (seen.length === 0) return `${name} -`
      const first = median(seen.map((p) => p!.firstMs!))
      const last = median(seen.map((p) => p!.lastMs!))
      return `${name} ${first.toFixed(0)}/${last.toFixed(0)} (${samples.map((s) => s.parts[name]?.bursts ?? 0).join(',')})`
    })
    .join(', ')
}
