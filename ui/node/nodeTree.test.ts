import { describe, expect, it } from 'vitest'
import { isReactive, reactive } from 'vue'
import { convertNodeTree, getNodePath, MAX_TREE_DEPTH, NodeTreeTooDeepError, pathRowIndex, type NodeTreeItem } from './nodeTree.ts'

const node = (className: string, children?: unknown[]) => ({ className, ...(children ? { children } : {}) })

function ids(items: NodeTreeItem[]): string[] {
  const out: string[] = []
  const walk = (list: NodeTreeItem[]) => list.forEach((item) => (out.push(item.id), walk(item.children)))
  walk(items)
  return out
}

/** A chain of `depth` levels built without recursion. */
function chain(depth: number) {
  const root = node('L1', [])
  let at = root
  for (let level = 2; level <= depth; level++) {
    const next = node('L' + level, [])
    at.children = [next]
    at = next
  }
  return root
}

describe('convertNodeTree', () => {
  it.each([
    ['nothing', undefined, []],
    ['null', null, []],
    ['a number', 5, []],
    ['a leaf', node('A'), ['0']],
    ['null children keep their index', node('R', [node('A'), null, node('B')]), ['0', '0-0', '0-2']],
    ['entries that are not records', node('R', [1, 'x', [node('X')], node('C')]), ['0', '0-3']],
    ['children that are not a list', { className: 'R', children: { 0: node('A') } }, ['0']],
    ['nested', node('R', [node('A', [null, node('C')]), node('B')]), ['0', '0-0', '0-0-1', '0-1']],
  ])('%s', (_name, json, want) => {
    expect(ids(convertNodeTree(json))).toEqual(want)
  })

  it('labels an empty or missing class name "Unknown" and keeps the record as sent', () => {
    const json = { className: '', text: '确定', children: [{ text: 'x' }, null] }
    const [root] = convertNodeTree(json, '7')
    expect(root.id).toBe('7')
    expect(root.label).toBe('Unknown')
    expect(root.children[0].label).toBe('Unknown')
    expect(root.info).toBe(json)
  })

  it('keeps the items out of deep reactivity', () => {
    const tree = convertNodeTree(node('R', [node('A')]))
    const holder = reactive({ tree })
    expect(isReactive(holder.tree[0])).toBe(false)
    expect(isReactive(holder.tree[0].children[0])).toBe(false)
  })

  it(`converts ${MAX_TREE_DEPTH} levels and refuses one more, also 100,000 levels, without overflow`, () => {
    const deepest = convertNodeTree(chain(MAX_TREE_DEPTH))
    let at = deepest[0]
    while (at.children.length) at = at.children[0]
    expect(at.label).toBe('L' + MAX_TREE_DEPTH)
    expect(() => convertNodeTree(chain(MAX_TREE_DEPTH + 1))).toThrow(NodeTreeTooDeepError)
    expect(() => convertNodeTree(chain(100_000))).toThrow(/超过1000层/)
  })

  it('a record at the depth limit with only null children is accepted', () => {
    const json = chain(MAX_TREE_DEPTH)
    let at = json
    while (at.children?.length) at = at.children[0] as typeof json
    at.children = [null, 3]
    expect(convertNodeTree(json)).toHaveLength(1)
  })
})

describe('getNodePath', () => {
  const tree = convertNodeTree(node('R', [node('A'), node('B', [node('C'), null, node('D')]), node('E')]))
  it.each([
    ['0-1-0', ['0', '0-1', '0-1-0']],
    ['0-1-2', ['0', '0-1', '0-1-2']],
    ['0-2', ['0', '0-2']],
    ['0', ['0']],
    ['0-1-1', []],
    ['9', []],
  ])('%s', (id, want) => {
    expect(getNodePath(tree, id)).toEqual(want)
  })

  it('walks a chain of the depth limit', () => {
    const deep = convertNodeTree(chain(MAX_TREE_DEPTH))
    const id = '0' + '-0'.repeat(MAX_TREE_DEPTH - 1)
    const path = getNodePath(deep, id)
    expect(path).toHaveLength(MAX_TREE_DEPTH)
    expect(path[path.length - 1]).toBe(id)
  })
})

describe('pathRowIndex', () => {
  // R: A, B (C, -, D (F)), E. With the path to F expanded the rows are R A B C D F E.
  const tree = convertNodeTree(node('R', [node('A'), node('B', [node('C'), null, node('D', [node('F')])]), node('E')]))
  it.each([
    [['0'], 0],
    [['0', '0-0'], 1],
    [['0', '0-1'], 2],
    [['0', '0-1', '0-1-0'], 3],
    [['0', '0-1', '0-1-2'], 4],
    [['0', '0-1', '0-1-2', '0-1-2-0'], 5],
    [['0', '0-2'], 3],
    [['0', '0-9'], -1],
    [[], -1],
  ])('%j', (path, row) => {
    expect(pathRowIndex(tree, path)).toBe(row)
  })
})
