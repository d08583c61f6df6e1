import { describe, expect, it } from 'vitest'
import { findNodeAt, MAX_MATCH_LINES } from './hitTest.ts'
import { convertNodeTree, type NodeTreeItem } from './nodeTree.ts'

type Spec = { c: string; b?: unknown; k?: (Spec | null)[] }
const tree = (spec: Spec) => convertNodeTree(toJson(spec))
function toJson(spec: Spec): unknown {
  return { className: spec.c, boundsInScreen: spec.b, children: (spec.k ?? []).map((s) => (s ? toJson(s) : null)) }
}
const hit = (items: NodeTreeItem[], x: number, y: number) => findNodeAt(items, x, y, () => {})?.item.label

describe('findNodeAt', () => {
  const screen = [0, 0, 100, 100]
  it.each<[string, Spec, number, number, string | undefined]>([
    ['nested equal bounds: the outer', { c: 'R', b: screen, k: [{ c: 'A', b: [10, 10, 50, 50], k: [{ c: 'B', b: [10, 10, 50, 50] }] }] }, 20, 20, 'A'],
    ['equal siblings: the first', { c: 'R', b: screen, k: [{ c: 'A', b: [10, 10, 50, 50] }, { c: 'B', b: [10, 10, 50, 50] }] }, 20, 20, 'A'],
    ['right/bottom edge is inside', { c: 'R', b: screen, k: [{ c: 'A', b: [10, 10, 50, 50] }] }, 50, 50, 'A'],
    ['left/top edge is inside', { c: 'R', b: screen, k: [{ c: 'A', b: [10, 10, 50, 50] }] }, 10, 10, 'A'],
    ['just outside', { c: 'R', b: screen, k: [{ c: 'A', b: [10, 10, 50, 50] }] }, 51, 50, 'R'],
    ['child outside its parent is unreachable', { c: 'R', b: screen, k: [{ c: 'A', b: [0, 0, 10, 10], k: [{ c: 'B', b: [60, 60, 70, 70] }] }] }, 65, 65, 'R'],
    ['zero area beats larger', { c: 'R', b: screen, k: [{ c: 'A', b: [0, 0, 50, 50], k: [{ c: 'Z', b: [20, 0, 20, 50] }] }, { c: 'S', b: [15, 0, 25, 50] }] }, 20, 30, 'Z'],
    ['smaller later sibling wins', { c: 'R', b: screen, k: [{ c: 'A', b: [0, 0, 60, 60] }, { c: 'B', b: [0, 0, 30, 30] }] }, 5, 5, 'B'],
    ['deeper smaller in an earlier branch beats a later larger sibling', { c: 'R', b: screen, k: [{ c: 'A', b: [0, 0, 60, 60], k: [{ c: 'A1', b: [0, 0, 10, 10] }] }, { c: 'B', b: [0, 0, 30, 30] }] }, 5, 5, 'A1'],
    ['malformed bounds hide the subtree', { c: 'R', b: screen, k: [{ c: 'A', b: [0, 0, '50', 50], k: [{ c: 'B', b: [0, 0, 5, 5] }] }] }, 2, 2, 'R'],
    ['NaN bounds are no bounds', { c: 'R', b: screen, k: [{ c: 'A', b: [0, 0, NaN, 5] }] }, 2, 2, 'R'],
    ['a root without bounds finds nothing', { c: 'R', k: [{ c: 'A', b: [0, 0, 5, 5] }] }, 2, 2, undefined],
    ['outside the root', { c: 'R', b: screen }, 200, 5, undefined],
  ])('%s', (_name, spec, x, y, want) => {
    expect(hit(tree(spec), x, y)).toBe(want)
  })

  it('logs one indented line per new best of each level', () => {
    // B1 is no better than A, yet it is the first match of its own level, so it is logged.
    const items = tree({ c: 'R', b: [0, 0, 100, 100], k: [
      { c: 'A', b: [0, 0, 20, 20] },
      { c: 'B', b: [0, 0, 50, 50], k: [{ c: 'B1', b: [0, 0, 30, 30] }] },
      { c: 'C', b: [0, 0, 10, 10] },
    ] })
    const lines: string[] = []
    expect(findNodeAt(items, 5, 5, (line) => lines.push(line))?.item.label).toBe('C')
    expect(lines).toEqual([
      '  匹配节点: R, 边界: [0,0,100,100], 面积: 10000',
      '    匹配节点: A, 边界: [0,0,20,20], 面积: 400',
      '      匹配节点: B1, 边界: [0,0,30,30], 面积: 900',
      '    匹配节点: C, 边界: [0,0,10,10], 面积: 100',
    ])
  })

  it('picks and logs exactly as the level-by-level recursive search on random trees', () => {
    // The search as a recursion, kept here as the reference.
    function recursive(items: NodeTreeItem[], x: number, y: number, d: number, log: string[]): NodeTreeItem | undefined {
      let best: NodeTreeItem | undefined
      let bestArea = Infinity
      for (const item of items) {
        const [l, t, r, b] = item.info.boundsInScreen
        if (!(l <= x && x <= r && t <= y && y <= b)) continue
        const area = (r - l) * (b - t)
        if (area < bestArea) {
          best = item
          bestArea = area
          log.push(`  ${'  '.repeat(d)}匹配节点: ${item.label}, 边界: [${l},${t},${r},${b}], 面积: ${area}`)
        }
        if (item.children.length) {
          const found = recursive(item.children, x, y, d + 1, log)
          if (found) {
            const [fl, ft, fr, fb] = found.info.boundsInScreen
            if ((fr - fl) * (fb - ft) < bestArea) {
              best = found
              bestArea = (fr - fl) * (fb - ft)
            }
          }
        }
      }
      return best
    }
    let seed = 7
    const random = (n: number) => ((seed = (seed * 1103515245 + 12345) % 2 ** 31), seed % n)
    const randomSpec = (depth: number, name: string): Spec => {
      const l = random(20), t = random(20)
      return { c: name, b: [l, t, l + random(30), t + random(30)], k: depth > 0 ? Array.from({ length: random(4) }, (_, i) => randomSpec(depth - 1, `${name}.${i}`)) : [] }
    }
    for (let round = 0; round < 300; round++) {
      const items = tree(randomSpec(5, 'R'))
      const [x, y] = [random(40), random(40)]
      const want: string[] = []
      const got: string[] = []
      const expected = recursive(items, x, y, 0, want)
      expect(findNodeAt(items, x, y, (line) => got.push(line))?.item).toBe(expected)
      expect(got).toEqual(want)
    }
  })

  it('searches 100,000 nested shrinking nodes, logging at most the cap', () => {
    const depth = 100_000
    // Built as items directly: the converter refuses such depths.
    const root: NodeTreeItem = { id: '0', label: 'N0', info: { boundsInScreen: [0, 0, depth, depth] } as never, children: [] }
    let at = root
    for (let i = 1; i < depth; i++) {
      const next: NodeTreeItem = { id: at.id + '-0', label: 'N' + i, info: { boundsInScreen: [0, 0, depth - i, depth - i] } as never, children: [] }
      at.children.push(next)
      at = next
    }
    const lines: string[] = []
    const found = findNodeAt([root], 1, 1, (line) => lines.push(line))
    expect(found?.item.label).toBe('N' + (depth - 1))
    expect(lines).toHaveLength(MAX_MATCH_LINES + 1)
    expect(lines[MAX_MATCH_LINES]).toContain('其余不再记录')
  })
})
