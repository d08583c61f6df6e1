import { boundsArea, boundsContain, validBounds, type Bounds } from './nodeBounds.ts'
import type { NodeTreeItem } from './nodeTree.ts'

/** At most this many "匹配节点" lines are logged for one search. */
export const MAX_MATCH_LINES = 1000

export interface HitResult {
  item: NodeTreeItem
  bounds: Bounds
  area: number
}

interface Frame {
  items: readonly NodeTreeItem[]
  next: number
  depth: number
  best: HitResult | undefined
  bestArea: number
  /** True while the level below this frame's last item is being searched. */
  waiting: boolean
}

const frame = (items: readonly NodeTreeItem[], depth: number): Frame => ({
  items,
  next: 0,
  depth,
  best: undefined,
  bestArea: Infinity,
  waiting: false,
})

/**
 * The smallest node containing the device point among nodes whose ancestors all contain it;
 * ties go to the first in pre-order (an ancestor before its descendants). One explicit frame
 * per level, so the "匹配节点" lines come out as a level-by-level search writes them:
 * each level keeps its own best, and a child level's result replaces it only when smaller.
 */
export function findNodeAt(
  items: readonly NodeTreeItem[],
  x: number,
  y: number,
  logMatch: (line: string) => void,
): HitResult | undefined {
  let lines = 0
  const stack: Frame[] = [frame(items, 0)]
  let returned: HitResult | undefined
  for (;;) {
    const top = stack[stack.length - 1]
    if (top.waiting) {
      // A child level just finished: its result competes with this level's best.
      if (returned && returned.area < top.bestArea) {
        top.best = returned
        top.bestArea = returned.area
      }
      top.waiting = false
      returned = undefined
    }
    if (top.next >= top.items.length) {
      stack.pop()
      if (stack.length === 0) return top.best
      returned = top.best
      continue
    }
    const item = top.items[top.next++]
    const bounds = validBounds(item.info?.boundsInScreen)
    if (!bounds || !boundsContain(bounds, x, y)) continue
    const area = boundsArea(bounds)
    if (area < top.bestArea) {
      top.best = { item, bounds, area }
      top.bestArea = area
      if (lines < MAX_MATCH_LINES) {
        const [l, t, r, b] = bounds
        logMatch(`  ${'  '.repeat(top.depth)}匹配节点: ${item.label}, 边界: [${l},${t},${r},${b}], 面积: ${area}`)
      } else if (lines === MAX_MATCH_LINES) {
        logMatch(`  匹配节点超过${MAX_MATCH_LINES}个，其余不再记录`)
      }
      lines++
    }
    if (item.children.length > 0) {
      top.waiting = true
      stack.push(frame(item.children, top.depth + 1))
    }
  }
}
