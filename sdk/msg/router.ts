import { errorText } from '../../link/errorText.ts'
import { ErrorCode } from './errorCode.ts'
import type { MsgContext } from './messages.ts'

export type RouteHandler = (ctx: MsgContext) => unknown | Promise<unknown>

/** Routes the phone's requests by "app/fun" and fills in the reply code. */
export class Router {
  routes = new Map<string, RouteHandler>()

  registerRoute(key: string, handler: RouteHandler): Error | undefined {
    if (this.routes.has(key)) return new Error('路由重复注册: ' + key)
    this.routes.set(key, handler)
    return undefined
  }

  unregisterRoute(key: string): void {
    this.routes.delete(key)
  }

  async handle(ctx: MsgContext): Promise<void> {
    const handler = this.routes.get(ctx.app + '/' + ctx.fun)
    if (!handler) {
      ctx.rCode = ErrorCode.ERR_DEFAULT
      return
    }
    try {
      const result = await handler(ctx)
      if (result !== undefined && result !== null) ctx.rdata = result
    } catch (err) {
      ctx.rdata = errorText(err)
      ctx.rCode = ErrorCode.ERR_PERMISSION
    }
  }
}
