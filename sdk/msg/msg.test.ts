import { describe, expect, it } from 'vitest'
import { CallFun } from './callFun.ts'
import { dispatchRequest } from './dispatch.ts'
import { Router } from './router.ts'
import { FakeLink, fakeRuntime, settle } from '../testing/fakeLink.ts'

describe('CallFun', () => {
  it('drops a failing callback for good and keeps ids rising', async () => {
    const rt = fakeRuntime()
    const calls = new CallFun(rt.diag)
    const ran: string[] = []
    calls.regCll(() => ran.push('a'))
    calls.regCll(async () => {
      await settle()
      throw new Error('boom')
    })
    calls.regCll(() => {
      ran.push('c')
      throw new Error('sync boom')
    })
    await calls.call()
    await calls.call()
    expect(ran).toEqual(['a', 'c', 'a'])
    expect(rt.text()).toContain('回调异常，ID: 1')
    expect(rt.text()).toContain('回调异常，ID: 2')
    expect(calls.regCll(() => {})).toBe(3)
  })

  it('runs a snapshot: a callback registered during call waits for the next call', async () => {
    const calls = new CallFun(fakeRuntime().diag)
    const ran: number[] = []
    calls.regCll((n: number) => {
      ran.push(n)
      if (n === 1) calls.regCll((m: number) => ran.push(m * 10))
    })
    await calls.call(1)
    await calls.call(2)
    expect(ran).toEqual([1, 2, 20])
  })

  it('starts each callback up to its first wait in id order, passing the same arguments', async () => {
    const calls = new CallFun(fakeRuntime().diag)
    const order: string[] = []
    calls.regCll(async (x: string) => {
      order.push('a1 ' + x)
      await settle()
      order.push('a2')
    })
    calls.regCll((x: string) => order.push('b ' + x))
    await calls.call('x')
    expect(order).toEqual(['a1 x', 'b x', 'a2'])
  })
})

describe('Router', () => {
  it('keeps the first handler of a taken key and returns the error without raising', async () => {
    const router = new Router()
    expect(router.registerRoute('a/b', () => 1)).toBeUndefined()
    expect(router.registerRoute('a/b', () => 2)?.message).toBe('路由重复注册: a/b')
    const link = new FakeLink()
    dispatchRequest(3, '{"app":"a","fun":"b","data":{}}', link, router, () => 0)
    await settle()
    expect(link.sent).toEqual([{ kind: 'call', type: 52, callId: 3, text: '{"data":1,"code":200,"msg":"","t":0}' }])
  })
})

describe('dispatchRequest', () => {
  const router = new Router()
  router.registerRoute('x/none', () => undefined)
  router.registerRoute('x/null', () => null)
  router.registerRoute('x/echo', (ctx) => ({ got: ctx.data, link: ctx.getSession() instanceof FakeLink }))
  router.registerRoute('x/fail', async () => {
    throw new Error('坏了')
  })
  router.registerRoute('x/undefined', async () => {
    throw undefined
  })
  router.registerRoute('x/object', async () => {
    throw { reason: '断开' }
  })
  router.registerRoute('x/slow', async () => {
    await settle()
    return 'late'
  })

  it.each([
    ['no result: no data key', 'x/none', '{"code":200,"msg":"","t":7}'],
    ['a null result: no data key either', 'x/null', '{"code":200,"msg":"","t":7}'],
    ['a result', 'x/echo', '{"data":{"got":[1],"link":true},"code":200,"msg":"","t":7}'],
    ['no route: -1001 without msg', 'x/y', '{"data":"","code":-1001,"t":7}'],
    ['a failing handler: -1002 with its message', 'x/fail', '{"data":"","code":-1002,"msg":"坏了","t":7}'],
    ['a handler throwing undefined: -1002 with a text', 'x/undefined', '{"data":"","code":-1002,"msg":"undefined","t":7}'],
    ['a handler throwing an object: its JSON', 'x/object', '{"data":"","code":-1002,"msg":"{\\"reason\\":\\"断开\\"}","t":7}'],
  ])('%s', async (_name, route, wire) => {
    const link = new FakeLink()
    let clock = 100
    const [app, fun] = route.split('/')
    dispatchRequest(9, JSON.stringify({ app, fun, data: [1] }), link, router, () => (clock += 7) - 7)
    await settle()
    expect(link.sent).toEqual([{ kind: 'call', type: 52, callId: 9, text: wire }])
  })

  it('routes call id 0 but sends no reply', async () => {
    const link = new FakeLink()
    let ran = false
    const r = new Router()
    r.registerRoute('a/b', () => {
      ran = true
    })
    dispatchRequest(0, '{"app":"a","fun":"b","data":{}}', link, r)
    await settle()
    expect(ran).toBe(true)
    expect(link.sent).toEqual([])
  })

  it('returns at once, so replies leave in the order handlers finish', async () => {
    const link = new FakeLink()
    dispatchRequest(1, '{"app":"x","fun":"slow","data":{}}', link, router, () => 0)
    dispatchRequest(2, '{"app":"x","fun":"none","data":{}}', link, router, () => 0)
    await settle()
    await settle()
    expect(link.sent.map((s) => (s as { callId: number }).callId)).toEqual([2, 1])
  })

  it('throws text that is not JSON back to the read loop', () => {
    expect(() => dispatchRequest(1, 'not json', new FakeLink(), router)).toThrow()
  })
})
