import type { NodeJson } from '@sdk/node/tavTav.ts'
import { convertNodeTree, type NodeTreeItem } from './nodeTree.ts'
import type { NodePropRow } from './nodeProps.ts'
import { generateCode } from './nodeSnippet.ts'
import type { TaggedLog } from '@ui/shell/log/taggedLog'

/** A found or fetched node handle on the phone. */
export interface NodeHandle {
  toJson(isShow?: boolean): Promise<unknown>
}

/** What the node inspector uses of a device object. */
export interface NodeAndroid {
  app: { getDeviceInfo(): Promise<unknown> }
  tav: {
    getNode(): Promise<NodeHandle | null | undefined>
    findView(res: never): Promise<NodeHandle | null | undefined>
  }
}

/** A device record; `android` is read at each call, a relink replaces it. */
export interface NodeDevice {
  android?: object | null
}

export const DEVICE_NOT_READY = '设备未就绪'

/** The record's device object, or the failure the pages show for a record without one. */
export function nodeAndroid(device: NodeDevice): NodeAndroid {
  if (!device.android) throw new Error(DEVICE_NOT_READY)
  // Device records carry the SDK's whole device object; the inspector uses its app and node groups.
  return device.android as NodeAndroid
}

export interface ScreenSize {
  width: number
  height: number
}

function screenSize(info: unknown): ScreenSize {
  const { screenWidth: width, screenHeight: height } = (info ?? {}) as Record<string, unknown>
  const valid = (n: unknown): n is number => Number.isInteger(n) && (n as number) > 0
  if (!valid(width) || !valid(height)) throw new Error(`设备屏幕尺寸无效: ${String(width)}x${String(height)}`)
  return { width, height }
}

/** The node inspector's requests to one device. */
export class NodeAnalyzer {
  constructor(
    readonly device: NodeDevice,
    private readonly log: TaggedLog,
  ) {}

  /** The screen size from app getDeviceInfo: positive integers, or a failure. */
  async getScreenSize(): Promise<ScreenSize> {
    return screenSize(await nodeAndroid(this.device).app.getDeviceInfo())
  }

  /** The screen's root record with its whole subtree; null when the phone names no root. */
  async getNodeTree(): Promise<NodeJson | null> {
    const android = nodeAndroid(this.device)
    this.log.info('节点', '正在获取节点树...')
    const root = await android.tav.getNode()
    const json = root ? await root.toJson(false) : null
    this.log.info('节点', '节点树获取成功')
    return (json ?? null) as NodeJson | null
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
