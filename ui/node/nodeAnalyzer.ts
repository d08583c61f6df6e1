import type { TavAndroid } from '@sdk/device/tavAndroid.ts'
import type { NodeJson } from '@sdk/node/tavTav.ts'
import { convertNodeTree, type NodeTreeItem } from './nodeTree.ts'
import type { NodePropRow } from './nodeProps.ts'
import { generateCode } from './nodeSnippet.ts'

/** Where the node inspector's progress and failures go (the log store). */
export interface NodeLog {
  info(tag: string, content: string): void
  warn(tag: string, content: string): void
  error(tag: string, content: string): void
}

/** What the node inspector reads of a device record. */
export interface NodeDevice {
  android?: TavAndroid | null
}

export const DEVICE_NOT_READY = '设备未就绪'

/** The device's object, or the failure the pages show for a record without one. */
export function deviceAndroid(device: NodeDevice): TavAndroid {
  if (!device.android) throw new Error(DEVICE_NOT_READY)
  return device.android
}

/** The node inspector's requests to one device. */
export class NodeAnalyzer {
  constructor(
    readonly device: NodeDevice,
    private readonly log: NodeLog,
  ) {}

  /** The screen's root record with its whole subtree; null when the phone names no root. */
  async getNodeTree(): Promise<NodeJson | null> {
    const android = deviceAndroid(this.device)
    this.log.info('节点', '正在获取节点树...')
    const root = await android.tav.getNode()
    const json = root ? await root.toJson(false) : null
    this.log.info('节点', '节点树获取成功')
    return json ?? null
  }

  convertNodeTree(json: unknown, id = '0'): NodeTreeItem[] {
    return convertNodeTree(json, id)
  }

  generateCode(rows: readonly NodePropRow[]): string {
    const code = generateCode(rows)
    if (code !== '') this.log.info('代码生成', '代码已生成')
    return code
  }
}
