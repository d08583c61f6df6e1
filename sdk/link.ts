// The part of a link endpoint the SDK uses. The transport's SendInterface has
// this shape; tests use small fakes of it.

import type { Conn } from '../link/conn.ts'

export interface LinkEndpoint {
  /** The byte stream under the link; closing it ends the link. */
  readonly conn: Conn
  sendFun(app: string, fun: string, data: unknown, timeout?: number): Promise<unknown>
  sendByte(kind: number, bytes: Uint8Array, timeout?: number): Promise<Uint8Array | undefined | void>
  sendCall(type: number, callId: number, bytes: Uint8Array): Promise<void> | void
  setOnDataFun(fn: (callId: number, text: string) => void): void
  setOnByteFun(fn: (type: number, bytes: Uint8Array) => void): void
}
