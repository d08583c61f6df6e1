import { describe, expect, it } from 'vitest'
import { Figures, type Goal, type Sample } from '../../bench/latency/figures.ts'

// The latency benchmark's ratio and goal lines: the worst over the goals that could be
// measured, whatever the order; a goal over a computation that was not timed is skipped.

const sample = (s: Partial<Sample>): Sample => ({ firstMs: 10, settledMs: 100, floorMs: 0, bursts: 1, parts: {}, ...s })
const settledWithin = (ms: number): Goal => ({ settledOverMs: ms })
const edit: Goal = { settledOverMs: 50, withCompute: true }
const template: Goal = { ofCompute: 2 }

type Case = {
  name: string
  figures: [key: string, goal: Goal, sample: Sample][]
  ratio: number
  worst: string
  /** Text that some figure line must hold. */
  line?: RegExp
}

const cases: Case[] = [
  {
    name: 'the worst of several, whatever their order',
    figures: [
      ['a', settledWithin(200), sample({})],
      ['b', settledWithin(50), sample({})],
      ['c', settledWithin(100), sample({})],
    ],
    ratio: 2,
    worst: 'b (settled)',
  },
  {
    name: 'a measured value of NaN after the worst does not reset it',
    figures: [
      ['a', settledWithin(50), sample({})],
      ['b', settledWithin(50), sample({ settledMs: NaN })],
      ['c', settledWithin(200), sample({})],
    ],
    ratio: 2,
    worst: 'a (settled)',
    line: /^b_settled_ms: NaN {2}# goal <= 50\.0: not measured$/,
  },
  {
    name: 'a NaN floor, after the worst, gives no budget and leaves the worst',
    figures: [
      ['b', settledWithin(400), sample({})],
      ['a', settledWithin(100), sample({ floorMs: NaN })],
    ],
    ratio: 0.25,
    worst: 'b (settled)',
  },
  {
    name: 'an edit with no computation timed is skipped, not held to a budget without it',
    figures: [
      ['edit', edit, sample({ settledMs: 500 })],
      ['b', settledWithin(200), sample({})],
    ],
    ratio: 0.5,
    worst: 'b (settled)',
    line: /^edit_settled_ms: 500\.0 {2}# goal skipped: no computation timed$/,
  },
  {
    name: 'a computation of NaN counts as none timed',
    figures: [['edit', edit, sample({ settledMs: 500, computeMs: NaN })]],
    ratio: NaN,
    worst: '',
    line: /goal skipped: no computation timed/,
  },
  {
    name: 'an edit with its computation timed gets it in its budget',
    figures: [['edit', edit, sample({ settledMs: 300, computeMs: 250 })]],
    ratio: 1,
    worst: 'edit (settled)',
  },
  {
    name: 'a search with no computation timed is skipped, not given a budget of 0',
    figures: [
      ['find', template, sample({})],
      ['b', settledWithin(400), sample({})],
    ],
    ratio: 0.25,
    worst: 'b (settled)',
    line: /^find_settled_ms: 100\.0 {2}# goal skipped: no computation timed$/,
  },
  {
    name: 'a search whose computation took 0 ms is skipped',
    figures: [['find', template, sample({ computeMs: 0 })]],
    ratio: NaN,
    worst: '',
    line: /goal skipped: computation timed at 0 ms/,
  },
  {
    name: 'a search over its timed computation',
    figures: [['find', template, sample({ settledMs: 300, computeMs: 100 })]],
    ratio: 1.5,
    worst: 'find (settled over compute)',
  },
  {
    name: 'NaN only when no goal could be measured',
    figures: [
      ['edit', edit, sample({})],
      ['b', settledWithin(50), sample({ settledMs: NaN })],
      ['none', {}, sample({})],
    ],
    ratio: NaN,
    worst: '',
  },
]

describe('latency figures', () => {
  it.each(cases)('$name', ({ figures, ratio, worst, line }) => {
    const f = new Figures()
    for (const [key, goal, s] of figures) f.add(key, goal, s)
    const out = f.lines()
    if (Number.isNaN(ratio)) expect(out.ratio).toBeNaN()
    else expect(out.ratio).toBeCloseTo(ratio, 6)
    expect(out.worst).toBe(worst)
    if (line) expect(out.lines.some((l) => line.test(l)), out.lines.join('\n')).toBe(true)
  })
})
