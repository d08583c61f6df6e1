import type { TavAndroid } from '../device/tavAndroid.ts'
import { SendChannel } from '../device/config.ts'
import { request } from '../groups/request.ts'

export type NodeId = unknown

export interface NodeJson {
  className: string
  text: string
  resourceId: string
  contentDescription: string
  boundsInScreen: [number, number, number, number]
  depth: number
  childCount: number
  children: (NodeJson | null)[]
  [key: string]: unknown
}

/** Wanted node field values; which nodes match is the phone's decision. */
export type NodeSelector = Record<string, string | number | boolean>

/** The raw node group: one text request per function. */
export class TavTav {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
  send(fun: string, data: object = {}, timeout?: number, channel: number = SendChannel.SendChannel_App) {
    return request(this.android, 'tav', fun, data, channel, timeout)
  }

  performAction(nodeId: NodeId, code: number) { return this.send('performAction', { nodeId, code }) }
  performActionEx(nodeId: NodeId, code: number) { return this.send('performActionEx', { nodeId, code }) }
  swipe(x1: number, y1: number, x2: number, y2: number, t: number) {
    return this.send('swipe', { x1, y1, x2, y2, t }, undefined, SendChannel.SendChannel_PreferSysAlt)
  }
  getWindows() { return this.send('getWindows') }
  getNode(windowId: number): Promise<NodeId> { return this.send('getNode', { windowId }) }
  getChildNode(nodeId: NodeId, index: number): Promise<NodeId> { return this.send('getChildNode', { nodeId, index }) }
  getParentNode(nodeId: NodeId): Promise<NodeId> { return this.send('getParentNode', { nodeId }) }
  toJson(nodeId: NodeId, isShow: boolean): Promise<NodeJson> { return this.send('toJson', { nodeId, isShow }) }
  refresh(nodeId: NodeId) { return this.send('refresh', { nodeId }) }
  findView() { return this.send('findView') }
  findViews() { return this.send('findViews') }
}
