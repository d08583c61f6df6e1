import type { TavAndroid } from '../device/tavAndroid.ts'
import { AccessibilityAction } from './accessibilityAction.ts'
import { NodeFinders } from './finders.ts'
import { TavTav, type NodeId, type NodeJson, type NodeSelector } from './tavTav.ts'

/** The handle of one node the phone keeps; its finders search below it. */
export class TavNodeInfo {
  android: TavAndroid
  tav: TavTav
  nodeId: NodeId
  private readonly finders: NodeFinders<TavNodeInfo>

  constructor(android: TavAndroid, nodeId: NodeId) {
    this.android = android
    this.tav = new TavTav(android)
    this.nodeId = nodeId
    this.finders = new NodeFinders(android, this.tav, () => this.nodeId, (id) => new TavNodeInfo(android, id))
  }

  // No node named (null) gives none, like a failure, rather than a handle over nothing.
  private async related(fun: string, ask: () => Promise<NodeId>): Promise<TavNodeInfo | undefined> {
    try {
      const id = await ask()
      return id === null || id === undefined ? undefined : new TavNodeInfo(this.android, id)
    } catch (err) {
      this.android.runtime.diag.error(fun + '失败', err)
      return undefined
    }
  }

  getChildNode(index: number) { return this.related('getChildNode', () => this.tav.getChildNode(this.nodeId, index)) }
  getParentNode() { return this.related('getParentNode', () => this.tav.getParentNode(this.nodeId)) }
  toJson(isShow = false): Promise<NodeJson> { return this.tav.toJson(this.nodeId, isShow) }
  click() { return this.tav.performAction(this.nodeId, AccessibilityAction.CLICK) }
  clickEx() { return this.tav.performActionEx(this.nodeId, AccessibilityAction.CLICK) }
  performAction(code: number) { return this.tav.performAction(this.nodeId, code) }
  performActionEx(code: number) { return this.tav.performActionEx(this.nodeId, code) }

  /** Taps the centre of the node's bounds with a 100 ms gesture. */
  async clickGt(): Promise<void> {
    const json = await this.toJson(false)
    const bounds = json?.boundsInScreen
    if (!Array.isArray(bounds) || bounds.length < 4) throw new Error('节点没有boundsInScreen')
    const [left, top, right, bottom] = bounds
    await this.android.touch.click(Math.round((left + right) / 2), Math.round((top + bottom) / 2), 100)
  }

  findViewByIds(id: string, timeout?: number) { return this.finders.findViewByIds(id, timeout) }
  findViewByDescs(text: string, timeout?: number) { return this.finders.findViewByDescs(text, timeout) }
  findView(res: NodeSelector, timeout?: number) { return this.finders.findView(res, timeout) }
  findViewEx(res: NodeSelector, timeout?: number) { return this.finders.findViewEx(res, timeout) }
  findViews(res: NodeSelector, timeout?: number) { return this.finders.findViews(res, timeout) }
}
