import type { LinkEndpoint } from '../link.ts'
import { ErrorCode } from './errorCode.ts'

/** A text request; the key order app, fun, data is the wire form. */
export class FunMsg {
  app: string
  fun: string
  data: unknown
  constructor(app: string, fun: string, data: unknown = {}) {
    this.app = app
    this.fun = fun
    this.data = data
  }
}

/** The reply envelope. Fields left undefined are left out of the JSON. */
export class RMsg {
  data?: unknown
  code?: number
  msg?: string
  t?: number
  constructor(data?: unknown, code?: number, msg?: string, t?: number) {
    this.data = data
    this.code = code
    this.msg = msg
    this.t = t
  }
}

/** One request the phone sent, with the link that carried it. */
export class MsgContext {
  app: string
  fun: string
  data: unknown
  rCode: number = ErrorCode.SUCCESS
  rdata: unknown = undefined
  session: LinkEndpoint
  constructor(app: string, fun: string, data: unknown, session: LinkEndpoint) {
    this.app = app
    this.fun = fun
    this.data = data
    this.session = session
  }
  getSession(): LinkEndpoint {
    return this.session
  }
}
