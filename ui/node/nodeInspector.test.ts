import { describe, expect, it } from 'vitest'
import { canvasPoint, contentBox } from './canvasPoint.ts'
import { NodeAnalyzer, type NodeDevice } from './nodeAnalyzer.ts'
import { NodeInspector, type NodeStoreFields } from './nodeInspector.ts'
import { convertNodeTree, MAX_TREE_DEPTH, type NodeTreeItem } from './nodeTree.ts'

type Deferred<T> = { promise: Promise<T>; resolve: (v: T) => void; reject: (e: unknown) => void }
function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void
  let reject!: (e: unknown) => void
  const promise = new Promise<T>((a, b) => ((resolve = a), (reject = b)))
  return { promise, resolve, reject }
}

/** A phone whose replies the test hands out; `root` null names no root. */
function fakeDevice(size: unknown, tree: () => Promise<unknown>, root: unknown = 1): NodeDevice {
  const android = {
    app: { getDeviceInfo: async () => size },
    tav: { getNode: async () => (root === null ? undefined : { toJson: tree }) },
  }
  return { android } as unknown as NodeDevice
}

class FakeCtx {
  strokes: unknown[][] = []
  strokeStyle = ''
  lineWidth = 0
  strokeRect(...args: number[]) {
    this.strokes.push([this.strokeStyle, this.lineWidth, ...args])
  }
}

function fixture(current: NodeDevice | null) {
  const logs: string[] = []
  const log = {
    info: (tag: string, text: string) => logs.push(`info ${tag} ${text}`),
    warn: (tag: string, text: string) => logs.push(`warn ${tag} ${text}`),
    error: (tag: string, text: string) => logs.push(`error ${tag} ${text}`),
  }
  const ctx = new FakeCtx()
  let redraws = 0
  type State = NodeStoreFields<NodeDevice> & {
    device: NodeDevice | null
    uiDisabled: { shuofang: boolean; codeText: string }
    pmCanvas: { width: number; height: number } | null
  }
  const state: State = {
    nodeTreeData: [] as NodeTreeItem[],
    nodeInfoTableData: [],
    defaultExpandedKeys: [] as string[],
    screenWidth: 0,
    screenHeight: 0,
    pmCanvas: { width: 540, height: 1200 },
    pmCtx: ctx,
    uiDisabled: { shuofang: true, codeText: 'old' },
    device: current,
    drawCurrentImage: () => void redraws++,
    currentDevice: (): NodeDevice | null => state.device,
    getProcessors: (device: NodeDevice) => ({ nodeAnalyzer: new NodeAnalyzer(device, log) }),
    log,
  }
  return { state, logs, ctx, inspector: new NodeInspector(state), redraws: () => redraws }
}

const screenTree = { className: 'Root', boundsInScreen: [0, 0, 1080, 2400], children: [
  { className: 'Button', text: '确定', boundsInScreen: [100, 200, 300, 400], children: [] },
] }
const size = (w: unknown, h: unknown) => ({ screenWidth: w, screenHeight: h })

describe('NodeInspector.getNodeTree', () => {
  it('commits size and tree together with only the root expanded, leaving rows and snippet', async () => {
    const f = fixture(fakeDevice(size(1080, 2400), async () => screenTree))
    f.state.screenWidth = 720
    await f.inspector.getNodeTree()
    expect([f.state.screenWidth, f.state.screenHeight]).toEqual([1080, 2400])
    expect(f.state.nodeTreeData[0].children[0].id).toBe('0-0')
    expect(f.state.defaultExpandedKeys).toEqual(['0'])
    expect(f.state.uiDisabled.codeText).toBe('old')
    expect(f.logs).toEqual(['info 节点 设备屏幕尺寸: 1080x2400', 'info 节点 正在获取节点树...', 'info 节点 节点树获取成功'])
  })

  it('applies only the newest fetch when two land out of order', async () => {
    const slow = deferred<unknown>()
    const f = fixture(fakeDevice(size(720, 1280), () => slow.promise))
    const first = f.inspector.getNodeTree()
    f.state.device = fakeDevice(size(1080, 2400), async () => screenTree)
    await f.inspector.getNodeTree()
    slow.resolve({ className: 'Stale', boundsInScreen: [0, 0, 720, 1280] })
    await first
    expect(f.state.nodeTreeData[0].label).toBe('Root')
    expect([f.state.screenWidth, f.state.screenHeight]).toEqual([1080, 2400])
    expect(f.logs.at(-1)).toMatch(/^warn 节点 .*未采用/)
  })

  it('asks the device taken at the start, even when the current device changes meanwhile', async () => {
    const slow = deferred<unknown>()
    const first = fakeDevice(size(720, 1280), () => slow.promise)
    const f = fixture(first)
    const fetch = f.inspector.getNodeTree()
    f.state.device = null
    slow.resolve(screenTree)
    await fetch
    expect(f.state.nodeTreeData[0].label).toBe('Root')
    expect(f.state.screenWidth).toBe(720)
  })

  const oldTree = convertNodeTree({ className: 'Old' })
  let deep: Record<string, unknown> = { className: 'Leaf' }
  for (let i = 0; i < MAX_TREE_DEPTH; i++) deep = { className: 'N', children: [deep] }

  it.each<[string, NodeDevice | null, string]>([
    ['no current device', null, 'error 节点 未选择设备'],
    ['no device object', {}, 'error 节点 获取节点树失败: 设备未就绪'],
    ['zero width', fakeDevice(size(0, 2400), async () => screenTree), 'error 节点 获取节点树失败: 设备屏幕尺寸无效: 0x2400'],
    ['fractional size', fakeDevice(size(1080.5, 2400), async () => screenTree), 'error 节点 获取节点树失败: 设备屏幕尺寸无效: 1080.5x2400'],
    ['size as text', fakeDevice(size('1080', 2400), async () => screenTree), 'error 节点 获取节点树失败: 设备屏幕尺寸无效: 1080x2400'],
    ['no size reply', fakeDevice(null, async () => screenTree), 'error 节点 获取节点树失败: 设备屏幕尺寸无效: undefinedxundefined'],
    ['tree request fails', fakeDevice(size(1080, 2400), () => Promise.reject({ code: -1, msg: 'x' })), 'error 节点 获取节点树失败: {"code":-1,"msg":"x"}'],
    ['too deep', fakeDevice(size(1080, 2400), async () => deep), 'error 节点 获取节点树失败: 节点树超过1000层，无法显示'],
  ])('%s: logged, tree and size kept', async (_name, device, line) => {
    const f = fixture(device)
    Object.assign(f.state, { nodeTreeData: oldTree, defaultExpandedKeys: ['0', '0-1'], screenWidth: 720, screenHeight: 1280 })
    await f.inspector.getNodeTree()
    expect(f.logs.at(-1)).toBe(line)
    expect(f.state.nodeTreeData).toBe(oldTree)
    expect(f.state.defaultExpandedKeys).toEqual(['0', '0-1'])
    expect([f.state.screenWidth, f.state.screenHeight]).toEqual([720, 1280])
  })

  it.each<[string, unknown, () => Promise<unknown>]>([
    ['a null tree', 1, async () => null],
    ['no root', null, async () => screenTree],
  ])(
    '%s gives an empty tree with the root expanded',
    async (_name, root, tree) => {
      const f = fixture(fakeDevice(size(1080, 2400), tree, root))
      f.state.nodeTreeData = oldTree
      await f.inspector.getNodeTree()
      expect(f.state.nodeTreeData).toEqual([])
      expect(f.state.defaultExpandedKeys).toEqual(['0'])
    },
  )
})

describe('NodeInspector selection and snippet', () => {
  const tree = convertNodeTree(screenTree)
  const button = tree[0].children[0]

  it('outlines the node scaled to the canvas, with the zoom mode width', () => {
    const f = fixture(fakeDevice(size(1080, 2400), async () => screenTree))
    Object.assign(f.state, { nodeTreeData: tree, screenWidth: 1080, screenHeight: 2400 })
    f.inspector.selectNode(button)
    f.state.uiDisabled.shuofang = false
    f.inspector.selectNode(button)
    expect(f.redraws()).toBe(2)
    expect(f.ctx.strokes).toEqual([['red', 5, 50, 100, 100, 100], ['red', 2, 50, 100, 100, 100]])
    expect(f.state.nodeInfoTableData).toHaveLength(18)
    expect(f.logs.slice(0, 6)).toEqual([
      'info 节点选择 节点: Button',
      'info 节点选择 设备屏幕尺寸: 1080x2400',
      'info 节点选择 Canvas尺寸: 540x1200',
      'info 节点选择 节点边界(设备坐标): [100, 200, 300, 400]',
      'info 节点选择 缩放比例: 0.500x0.500',
      'info 节点选择 画框坐标(Canvas): x=50.0, y=100.0, w=100.0, h=100.0',
    ])
  })

  it.each<[string, object, Partial<NodeStoreFields<NodeDevice>>, string | undefined]>([
    ['no bounds', { className: 'X' }, { screenWidth: 1080, screenHeight: 2400 }, 'warn 节点选择 节点没有边界信息'],
    ['malformed bounds', { className: 'X', boundsInScreen: [0, 0, 'a', 1] }, { screenWidth: 1080, screenHeight: 2400 }, 'warn 节点选择 节点没有边界信息'],
    ['no screen size', { className: 'X', boundsInScreen: [0, 0, 1, 1] }, {}, 'warn 节点选择 设备屏幕尺寸未设置: 0x0'],
    ['no canvas', { className: 'X', boundsInScreen: [0, 0, 1, 1] }, { screenWidth: 1080, screenHeight: 2400, pmCanvas: null }, undefined],
  ])('%s: rows replaced, no outline', (_name, info, fields, line) => {
    const f = fixture(null)
    Object.assign(f.state, fields)
    f.inspector.selectNode(convertNodeTree(info)[0])
    expect(f.ctx.strokes).toEqual([])
    expect(f.state.nodeInfoTableData).toHaveLength(18)
    expect(f.logs.at(-1)).toBe(line)
  })

  it('stores a snippet only with a device and a checked row', () => {
    const f = fixture(null)
    f.inspector.selectNode(button)
    expect(f.inspector.generateCode()).toBe('')
    f.state.device = fakeDevice(size(1, 1), async () => null)
    const code = f.inspector.generateCode()
    expect(code.split('\n')[2]).toBe('    text: "确定", //文本')
    expect(f.state.uiDisabled.codeText).toBe(code)
    expect(f.logs.at(-1)).toBe('info 代码生成 代码已生成')
    f.inspector.selectNode(convertNodeTree({ className: 'Plain' })[0])
    expect(f.inspector.generateCode()).toBe('')
    expect(f.state.uiDisabled.codeText).toBe(code)
  })
})

describe('NodeInspector.findNodeByPosition', () => {
  const tree = convertNodeTree(screenTree)

  it.each<[string, Partial<NodeStoreFields<NodeDevice>>, string]>([
    ['empty tree', { nodeTreeData: [] }, 'warn 节点查找 节点树为空'],
    ['no canvas', { pmCanvas: null }, 'warn 节点查找 Canvas未初始化'],
    ['no screen size', { screenWidth: 0 }, 'warn 节点查找 设备屏幕尺寸未设置: 0x2400'],
  ])('%s: nothing', (_name, fields, line) => {
    const f = fixture(null)
    Object.assign(f.state, { nodeTreeData: tree, screenWidth: 1080, screenHeight: 2400 }, fields)
    expect(f.inspector.findNodeByPosition(60, 120)).toBeUndefined()
    expect(f.logs).toEqual([line])
  })

  it('maps through the screen size and logs the search', () => {
    const f = fixture(null)
    Object.assign(f.state, { nodeTreeData: tree, screenWidth: 1080, screenHeight: 2400 })
    expect(f.inspector.findNodeByPosition(75, 150)?.id).toBe('0-0')
    expect(f.logs).toEqual([
      'info 节点查找 Canvas坐标: (75, 150)',
      'info 节点查找 Canvas尺寸: 540x1200',
      'info 节点查找 设备屏幕尺寸: 1080x2400',
      'info 节点查找 缩放比例: 2.000x2.000',
      'info 节点查找 设备坐标: (150, 300)',
      'info 节点查找   匹配节点: Root, 边界: [0,0,1080,2400], 面积: 2592000',
      'info 节点查找     匹配节点: Button, 边界: [100,200,300,400], 面积: 40000',
      'info 节点查找 ✓ 最终选中: Button',
      'info 节点查找   边界(设备坐标): [100, 200, 300, 400]',
      'info 节点查找   面积: 40000',
    ])
    expect(f.inspector.getNodePath('0-0')).toEqual(['0', '0-0'])
  })

  it('rounds halves up and warns when nothing contains the point', () => {
    const f = fixture(null)
    // Canvas 2 × 2 over a 3 × 3 screen: canvas 1 is device 1.5, which rounds to 2.
    const point = convertNodeTree({ className: 'A', boundsInScreen: [2, 2, 2, 2] })
    Object.assign(f.state, { nodeTreeData: point, screenWidth: 3, screenHeight: 3, pmCanvas: { width: 2, height: 2 } })
    expect(f.inspector.findNodeByPosition(1, 1)?.label).toBe('A')
    expect(f.inspector.findNodeByPosition(0, 1)).toBeUndefined()
    expect(f.logs.at(-1)).toBe('warn 节点查找 ✗ 未找到匹配节点')
  })
})

describe('canvasPoint', () => {
  it.each<[string, [number, number], { left: number; top: number; width: number; height: number }, [number, number]]>([
    ['origin', [10, 20], { left: 10, top: 20, width: 540, height: 1200 }, [0, 0]],
    ['half size: x 3 → 6', [13, 20], { left: 10, top: 20, width: 540, height: 1200 }, [6, 0]],
    ['280 px wide picture of 1080', [10 + 140, 20], { left: 10, top: 20, width: 280, height: 622 }, [540, 0]],
    ['floors', [10.9, 20.2], { left: 10, top: 20, width: 540, height: 1200 }, [1, 0]],
  ])('%s', (_name, [cx, cy], box, want) => {
    const p = canvasPoint(cx, cy, box, { width: 1080, height: 2400 })
    expect([p.x, p.y]).toEqual(want)
  })
})

describe('contentBox', () => {
  it('leaves the border out, so a half-size picture maps canvas pixels exactly', () => {
    // A 540-wide canvas shown 270 px wide inside a 1 px border.
    const element = { getBoundingClientRect: () => ({ left: 10, top: 20, width: 272, height: 602 }) } as unknown as Element
    const style = { getPropertyValue: (name: string) => (name.startsWith('border') ? '1px' : '0px') }
    const saved = globalThis.getComputedStyle
    globalThis.getComputedStyle = (() => style) as unknown as typeof getComputedStyle
    try {
      const box = contentBox(element)
      expect(box).toEqual({ left: 11, top: 21, width: 270, height: 600 })
      expect(canvasPoint(12.5, 21, box, { width: 540, height: 1200 })).toEqual({ x: 3, y: 0 })
    } finally {
      globalThis.getComputedStyle = saved
    }
  })
})
