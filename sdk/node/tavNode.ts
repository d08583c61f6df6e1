import type { TavAndroid } from '../device/tavAndroid.ts'
import { NodeFinders } from './finders.ts'
import { TavNodeInfo } from './tavNodeInfo.ts'
import { TavTav, type NodeSelector } from './tavTav.ts'

const ROOT = -1

/** The node API's entry point: the root and finders over the whole screen. */
export class TavNode {
  android: TavAndroid
  tav: TavTav
  private readonly finders: NodeFinders<TavNodeInfo>

  constructor(android: TavAndroid) {
    this.android = android
    this.tav = new TavTav(android)
    this.finders = new NodeFinders(android, this.tav, () => ROOT, (id) => new TavNodeInfo(android, id))
  }

  getWindows() { return this.tav.getWindows() }

  /** The root's handle; none when the phone names no node. */
  async getNode(windowId = -1): Promise<TavNodeInfo | undefined> {
    const id = await this.tav.getNode(windowId)
    return id === null || id === undefined ? undefined : new TavNodeInfo(this.android, id)
  }

  performAction(code: number) { return this.tav.performAction(ROOT, code) }

  findViewByDesc(text: string, timeout?: number) { return this.finders.one('findViewByDesc', { text }, timeout) }
  findViewById(id: string, timeout?: number) { return this.finders.one('findViewById', { id }, timeout) }
  findView(res: NodeSelector, timeout?: number) { return this.finders.findView(res, timeout) }
  findViewEx(res: NodeSelector, timeout?: number) { return this.finders.findViewEx(res, timeout) }
  findViewByIds(id: string, timeout?: number) { return this.finders.findViewByIds(id, timeout) }
  findViewByDescs(text: string, timeout?: number) { return this.finders.findViewByDescs(text, timeout) }
  findViews(res: NodeSelector, timeout?: number) { return this.finders.findViews(res, timeout) }
}
