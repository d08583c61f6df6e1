import { TcpType } from '../../link/frame.ts'
import type { LinkEndpoint } from '../link.ts'
import { defaultRuntime } from '../runtime.ts'
import { ErrorCode } from './errorCode.ts'
import { MsgContext, RMsg } from './messages.ts'
import type { Router } from './router.ts'

const encoder = new TextEncoder()

/**
 * The text-request handler of a link: parses the phone's request, routes it and
 * answers on the same link once the handler is done. Text that is not JSON
 * throws back into the link's read loop, which logs it.
 */
export function dispatchRequest(
  callId: number,
  text: string,
  link: LinkEndpoint,
  router: Router,
  now: () => number = defaultRuntime.now,
): void {
  const start = now()
  const req = JSON.parse(text)
  const ctx = new MsgContext(req?.app, req?.fun, req?.data, link)
  void router.handle(ctx).then(() => {
    if (callId === 0) return
    const t = Math.round(now() - start)
    const reply =
      ctx.rCode === ErrorCode.SUCCESS
        ? new RMsg(ctx.rdata, ErrorCode.SUCCESS, '', t)
        : new RMsg('', ctx.rCode, ctx.rdata as string | undefined, t)
    const bytes = encoder.encode(JSON.stringify(reply))
    // A reply that cannot be written was already reported by the endpoint.
    void Promise.resolve(link.sendCall(TcpType.TcpType_RText, callId, bytes)).catch(() => {})
  })
}
