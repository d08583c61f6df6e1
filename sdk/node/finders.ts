import type { TavAndroid } from '../device/tavAndroid.ts'
import { requestTimeout } from '../device/config.ts'
import type { NodeId, NodeSelector, TavTav } from './tavTav.ts'

// findViewEx's phone-side search runs for `t`; the link waits this much longer.
export const FIND_VIEW_EX_MARGIN = 5_000

type Handle<N> = (id: NodeId) => N

/** The finders shared by the screen entry point and node handles; `nodeId` -1 is the root. */
export class NodeFinders<N> {
  constructor(
    private readonly android: TavAndroid,
    private readonly tav: TavTav,
    private readonly nodeId: () => NodeId,
    private readonly handle: Handle<N>,
  ) {}

  async one(fun: string, data: object, timeout = requestTimeout, linkTimeout = timeout): Promise<N | undefined> {
    try {
      const id = await this.tav.send(fun, { nodeId: this.nodeId(), ...data }, linkTimeout)
      return id === null || id === undefined ? undefined : this.handle(id)
    } catch (err) {
      this.android.runtime.diag.error(fun + '失败', err)
      return undefined
    }
  }

  async many(fun: string, data: object, timeout = requestTimeout): Promise<N[]> {
    try {
      const ids = await this.tav.send(fun, { nodeId: this.nodeId(), ...data }, timeout)
      return Array.isArray(ids) ? ids.map(this.handle) : []
    } catch {
      return []
    }
  }

  findViewByIds(id: string, timeout?: number) { return this.many('findViewByIds', { id }, timeout) }
  findViewByDescs(text: string, timeout?: number) { return this.many('findViewByDescs', { text }, timeout) }
  findView(res: NodeSelector, timeout?: number) { return this.one('findView', { res }, timeout) }
  findViewEx(res: NodeSelector, timeout = requestTimeout) {
    return this.one('findViewEx', { res, t: timeout }, timeout, timeout + FIND_VIEW_EX_MARGIN)
  }
  findViews(res: NodeSelector, timeout?: number) { return this.many('findViews', { res }, timeout) }
}
