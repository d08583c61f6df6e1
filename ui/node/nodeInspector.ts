import { errorText } from '@link/errorText'
import { validBounds } from './nodeBounds.ts'
import { findNodeAt } from './hitTest.ts'
import type { NodeAnalyzer } from './nodeAnalyzer.ts'
import { nodePropRows, type NodePropRow } from './nodeProps.ts'
import { getNodePath, type NodeTreeItem } from './nodeTree.ts'
import type { TaggedLog } from '@ui/shell/log/taggedLog'

/** The outline drawing the node half does on the main canvas. */
export interface OutlineContext {
  strokeStyle: unknown
  lineWidth: number
  strokeRect(x: number, y: number, w: number, h: number): void
}

/** The fields and operations of the image store that the node half reads and writes. */
export interface NodeStoreFields<D> {
  nodeTreeData: NodeTreeItem[]
  nodeInfoTableData: NodePropRow[]
  defaultExpandedKeys: string[]
  screenWidth: number
  screenHeight: number
  readonly pmCanvas: { readonly width: number; readonly height: number } | null
  readonly pmCtx: OutlineContext | null
  /** `shuofang`: outlines are 5 px wide while on, 2 px while off. */
  readonly uiDisabled: { readonly shuofang: boolean; codeText: string }
  /** Redraws the current picture, if any, over the whole main canvas. */
  drawCurrentImage(): void
  currentDevice(): D | null
  getProcessors(device: D): { nodeAnalyzer: NodeAnalyzer }
  readonly log: TaggedLog
}

/** The records of the node half that the image store holds for the node page. */
export interface NodeInspectorKinds {
  item: NodeTreeItem
  row: NodePropRow
  analyzer: NodeAnalyzer
}

/**
 * The image store's node half: fetch, selection, hit test, path and query snippet.
 * It works on the store's fields; the store passes the pages' node calls on to it.
 */
export class NodeInspector<D> {
  private fetchesStarted = 0

  constructor(private readonly store: NodeStoreFields<D>) {}

  /**
   * Fetches the current device's size and tree and commits both together, only on success
   * and only when no newer fetch has started meanwhile.
   */
  async getNodeTree(): Promise<void> {
    const { store } = this
    const device = store.currentDevice()
    if (!device) {
      store.log.error('节点', '未选择设备')
      return
    }
    const ticket = ++this.fetchesStarted
    try {
      const analyzer = store.getProcessors(device).nodeAnalyzer
      const size = await analyzer.getScreenSize()
      store.log.info('节点', `设备屏幕尺寸: ${size.width}x${size.height}`)
      const tree = analyzer.convertNodeTree(await analyzer.getNodeTree(), '0')
      if (ticket !== this.fetchesStarted) {
        store.log.warn('节点', '已有更新的节点树请求，本次结果未采用')
        return
      }
      store.screenWidth = size.width
      store.screenHeight = size.height
      store.nodeTreeData = tree
      store.defaultExpandedKeys = ['0']
    } catch (err) {
      store.log.error('节点', '获取节点树失败: ' + errorText(err))
    }
  }

  /** Shows the item's 18 rows and outlines it on the current picture. */
  selectNode(item: NodeTreeItem): void {
    const { store } = this
    store.nodeInfoTableData = nodePropRows(item.info)
    store.drawCurrentImage()
    const bounds = validBounds(item.info?.boundsInScreen)
    const { screenWidth: width, screenHeight: height, pmCanvas: canvas, pmCtx: ctx } = store
    if (!bounds) {
      store.log.warn('节点选择', '节点没有边界信息')
      return
    }
    if (width <= 0 || height <= 0) {
      store.log.warn('节点选择', `设备屏幕尺寸未设置: ${width}x${height}`)
      return
    }
    if (!canvas || !ctx) return
    const [l, t, r, b] = bounds
    const sx = canvas.width / width
    const sy = canvas.height / height
    const [x, y, w, h] = [l * sx, t * sy, (r - l) * sx, (b - t) * sy]
    ctx.strokeStyle = 'red'
    ctx.lineWidth = store.uiDisabled.shuofang ? 5 : 2
    ctx.strokeRect(x, y, w, h)
    const tag = '节点选择'
    store.log.info(tag, '节点: ' + item.label)
    store.log.info(tag, `设备屏幕尺寸: ${width}x${height}`)
    store.log.info(tag, `Canvas尺寸: ${canvas.width}x${canvas.height}`)
    store.log.info(tag, `节点边界(设备坐标): [${l}, ${t}, ${r}, ${b}]`)
    store.log.info(tag, `缩放比例: ${sx.toFixed(3)}x${sy.toFixed(3)}`)
    store.log.info(tag, `画框坐标(Canvas): x=${x.toFixed(1)}, y=${y.toFixed(1)}, w=${w.toFixed(1)}, h=${h.toFixed(1)}`)
  }

  /** The snippet of the checked rows, also kept as the store's snippet text; "" when there is none. */
  generateCode(): string {
    const { store } = this
    const device = store.currentDevice()
    if (!device) return ''
    const rows = store.nodeInfoTableData.filter((row) => row.checked)
    if (rows.length === 0) return ''
    const code = store.getProcessors(device).nodeAnalyzer.generateCode(rows)
    store.uiDisabled.codeText = code
    return code
  }

  /** The item under a main-canvas pixel, mapped to device pixels by the screen size. */
  findNodeByPosition(x: number, y: number): NodeTreeItem | undefined {
    const { store } = this
    const tag = '节点查找'
    const { screenWidth: width, screenHeight: height, pmCanvas: canvas } = store
    if (store.nodeTreeData.length === 0) {
      store.log.warn(tag, '节点树为空')
      return undefined
    }
    if (!canvas) {
      store.log.warn(tag, 'Canvas未初始化')
      return undefined
    }
    if (width <= 0 || height <= 0) {
      store.log.warn(tag, `设备屏幕尺寸未设置: ${width}x${height}`)
      return undefined
    }
    const kx = width / canvas.width
    const ky = height / canvas.height
    const X = Math.round(x * kx)
    const Y = Math.round(y * ky)
    store.log.info(tag, `Canvas坐标: (${x}, ${y})`)
    store.log.info(tag, `Canvas尺寸: ${canvas.width}x${canvas.height}`)
    store.log.info(tag, `设备屏幕尺寸: ${width}x${height}`)
    store.log.info(tag, `缩放比例: ${kx.toFixed(3)}x${ky.toFixed(3)}`)
    store.log.info(tag, `设备坐标: (${X}, ${Y})`)
    const hit = findNodeAt(store.nodeTreeData, X, Y, (line) => store.log.info(tag, line))
    if (!hit) {
      store.log.warn(tag, '✗ 未找到匹配节点')
      return undefined
    }
    const [l, t, r, b] = hit.bounds
    store.log.info(tag, '✓ 最终选中: ' + hit.item.label)
    store.log.info(tag, `  边界(设备坐标): [${l}, ${t}, ${r}, ${b}]`)
    store.log.info(tag, '  面积: ' + hit.area)
    return hit.item
  }

  getNodePath(id: string): string[] {
    return getNodePath(this.store.nodeTreeData, id)
  }
}
