import { markRaw } from 'vue'
import type { NodeJson } from '@sdk/node/tavTav.ts'

/** One row of the node tree: a path id over the phone's record, children in the phone's order. */
export interface NodeTreeItem {
  id: string
  label: string
  info: NodeJson
  children: NodeTreeItem[]
}

/** Deeper trees are refused: the tree view builds its rows recursively. */
export const MAX_TREE_DEPTH = 1000

export class NodeTreeTooDeepError extends Error {
  constructor() {
    super(`节点树超过${MAX_TREE_DEPTH}层，无法显示`)
    this.name = 'NodeTreeTooDeepError'
  }
}

const isRecord = (value: unknown): value is NodeJson =>
  typeof value === 'object' && value !== null && !Array.isArray(value)

const childList = (json: NodeJson): readonly unknown[] =>
  Array.isArray(json.children) ? json.children : []

function makeItem(json: NodeJson, id: string): NodeTreeItem {
  const className = json.className
  const label = typeof className === 'string' && className !== '' ? className : 'Unknown'
  // Kept out of Vue's deep reactivity: the tree can hold tens of thousands of rows.
  return markRaw({ id, label, info: json, children: [] })
}

/**
 * The tree items of a node record: one item, or none when there is no record. A child's id
 * is its parent's id, "-" and its index in the phone's list; entries that are not records
 * get no item but keep their index. Walks with an explicit stack; throws
 * `NodeTreeTooDeepError` past `MAX_TREE_DEPTH` levels.
 */
export function convertNodeTree(json: unknown, id = '0'): NodeTreeItem[] {
  if (!isRecord(json)) return []
  const root = makeItem(json, id)
  const stack: { item: NodeTreeItem; level: number }[] = [{ item: root, level: 1 }]
  while (stack.length > 0) {
    const { item, level } = stack.pop()!
    const children = childList(item.info)
    if (children.length === 0) continue
    if (level >= MAX_TREE_DEPTH && children.some(isRecord)) throw new NodeTreeTooDeepError()
    const made: { item: NodeTreeItem; level: number }[] = []
    children.forEach((child, i) => {
      if (!isRecord(child)) return
      const childItem = makeItem(child, `${item.id}-${i}`)
      item.children.push(childItem)
      made.push({ item: childItem, level: level + 1 })
    })
    for (let i = made.length - 1; i >= 0; i--) stack.push(made[i])
  }
  return markRaw([root])
}

/** The ids from the root down to the item with `id`, found in pre-order; empty when absent. */
export function getNodePath(items: readonly NodeTreeItem[], id: string): string[] {
  const path: string[] = []
  const stack: { items: readonly NodeTreeItem[]; next: number }[] = [{ items, next: 0 }]
  while (stack.length > 0) {
    const top = stack[stack.length - 1]
    if (top.next >= top.items.length) {
      stack.pop()
      path.pop()
      continue
    }
    const item = top.items[top.next++]
    if (item.id === id) return [...path, item.id]
    if (item.children.length > 0) {
      path.push(item.id)
      stack.push({ items: item.children, next: 0 })
    }
  }
  return []
}

/**
 * The row of the path's last item in the tree's list of shown rows when exactly the
 * path's items are expanded: every row above it is an ancestor or a collapsed sibling
 * of one of them. -1 when the path does not lead through the tree.
 */
export function pathRowIndex(items: readonly NodeTreeItem[], path: readonly string[]): number {
  let row = 0
  let level = items
  for (let depth = 0; depth < path.length; depth++) {
    const at = level.findIndex((item) => item.id === path[depth])
    if (at < 0) return -1
    row += at + (depth > 0 ? 1 : 0)
    level = level[at].children
  }
  return path.length > 0 ? row : -1
}

/** Number of items in the tree, counted without recursion. */
export function countNodes(items: readonly NodeTreeItem[]): number {
  let count = 0
  const stack = [...items]
  while (stack.length > 0) {
    const item = stack.pop()!
    count++
    for (const child of item.children) stack.push(child)
  }
  return count
}
