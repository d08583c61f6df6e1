import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { encodeCommandReply, encodeFrame, TcpType } from './frame.ts'
import { LINK_CLOSED_TEXT, SendInterface } from './send-interface.ts'
import { WsConn } from './ws-conn.ts'
import { concat, FakeWebSocket, hex, recordingEnv } from './testing/fake-websocket.ts'

const utf8 = (text: string) => new TextEncoder().encode(text)
const flush = () => vi.advanceTimersByTimeAsync(0)

function link(options: { maxFrameSize?: number } = {}) {
  const ws = new FakeWebSocket(1)
  const rec = recordingEnv()
  const conn = new WsConn(ws, { env: rec.env })
  const si = new SendInterface(conn, { env: rec.env, ...options })
  const deliver = (...messages: Uint8Array[]) => {
    for (const m of messages) ws.receive(m.slice().buffer)
    return flush()
  }
  return { ws, conn, si, deliver, ...rec }
}

function reply(type: number, callId: number, payload: Uint8Array | string) {
  return encodeFrame({ type, callId, payload: typeof payload === 'string' ? utf8(payload) : payload })
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('SendInterface sending', () => {
  it('writes the text request as one frame: 32 00 00 00 33 01 00 00 00 + JSON', async () => {
    const { ws, si } = link()
    void si.sendFun('app', 'getDeviceInfo', {})
    await flush()
    const json = '{"app":"app","fun":"getDeviceInfo","data":{}}'
    expect(json.length).toBe(45)
    expect(ws.sent).toEqual([concat(hex('32 00 00 00 33 01 00 00 00'), utf8(json))])
  })

  it('numbers awaited calls from 1, pings included; calls without time-out use id 0', async () => {
    const { ws, si } = link()
    void si.sendFun('a', 'f', 1)
    void si.sendFun('a', 'f', 2, 0)
    void si.sendByte(1, new Uint8Array([9]))
    void si.ping()
    void si.sendByte(2, new Uint8Array(), -1)
    await flush()
    const ids = ws.sent.map((m) => [m[4], new DataView(m.buffer).getUint32(5, true)])
    expect(ids).toEqual([[51, 1], [51, 0], [53, 2], [55, 3], [53, 0]])
    expect(si.callId).toBe(4)
  })

  it('wraps the call counter from 4,294,967,295 to 1', async () => {
    const { ws, si } = link()
    si.callId = 0xffff_ffff
    void si.sendFun('a', 'f', null)
    void si.sendFun('a', 'f', null)
    await flush()
    expect(ws.sent.map((m) => new DataView(m.buffer).getUint32(5, true))).toEqual([0xffff_ffff, 1])
  })

  it('completes a call without time-out at once with nothing', async () => {
    const { si } = link()
    await expect(si.sendFun('a', 'f', {}, 0)).resolves.toBeUndefined()
    await expect(si.sendByte(3, new Uint8Array([1]), 0)).resolves.toBeUndefined()
  })

  it.each([
    ['sendFun', (si: SendInterface) => si.sendFun('a', 'f', {})],
    ['sendByte', (si: SendInterface) => si.sendByte(1, new Uint8Array())],
    ['sendCall', (si: SendInterface) => si.sendCall(52, 3, new Uint8Array())!],
  ])('%s on a closed link fails at once with "Connection closed" and tells onErr', async (_n, send) => {
    const { si, conn } = link()
    const onErr = vi.fn()
    si.setOnErr(onErr)
    conn.close()
    const before = si.callId
    await expect(send(si)).rejects.toThrow('Connection closed')
    expect(onErr).toHaveBeenCalledWith(new Error('Connection closed'))
    expect(si.callId - before).toBe(_n === 'sendCall' ? 0 : 1)
    expect(si.call.size).toBe(0)
  })

  it('tells onErr of a request that cannot be serialised', async () => {
    const { si, ws } = link()
    const onErr = vi.fn()
    si.setOnErr(onErr)
    await expect(si.sendFun('a', 'f', { n: 1n })).rejects.toThrow(TypeError)
    expect(onErr).toHaveBeenCalledOnce()
    expect(ws.sent).toEqual([])
  })
})

describe('SendInterface replies', () => {
  it.each([
    ['text code 200', 51, reply(52, 1, '{"code":200,"data":{"w":1},"msg":"","t":3}'), { ok: { w: 1 } }],
    ['text other code', 51, reply(52, 1, '{"code":500,"data":null,"msg":"坏","t":1}'),
      { err: { code: 500, data: null, msg: '坏', t: 1 } }],
    ['text not JSON', 51, reply(52, 1, 'oops'), { err: 'oops' }],
    ['text JSON null', 51, reply(52, 1, 'null'), { err: 'null' }],
    ['binary 200', 53, reply(54, 1, encodeCommandReply({ status: 200, data: new Uint8Array([1, 2]) })),
      { ok: new Uint8Array([1, 2]) }],
    ['binary 200 without data', 53, reply(54, 1, encodeCommandReply({ status: 200, data: new Uint8Array() })),
      { ok: new Uint8Array() }],
    ['binary failure', 53, reply(54, 1, encodeCommandReply({ status: 404, data: utf8('没有') })), { err: '没有' }],
    ['binary answered as type 52', 53, reply(52, 1, encodeCommandReply({ status: 200, data: new Uint8Array([7]) })),
      { ok: new Uint8Array([7]) }],
    ['binary reply shorter than its status', 53, reply(54, 1, new Uint8Array([200])),
      { err: new Error('指令返回太短: 1 字节') }],
  ])('%s', async (_name, requestType, frame, outcome) => {
    const { si, deliver } = link()
    const call = requestType === 51 ? si.sendFun('a', 'f', {}) : si.sendByte(1, new Uint8Array())
    const settled = call.then((ok) => ({ ok }), (err) => ({ err }))
    await deliver(frame)
    expect(await settled).toEqual(outcome)
    expect(si.call.size).toBe(0)
  })

  it('times a text call out with "请求超时" + its JSON, binary with + 53; a late reply is dropped', async () => {
    const { si, deliver, texts } = link()
    const text = si.sendFun('app', 'x', { a: [1] }, 100).catch((e) => e)
    const binary = si.sendByte(1, new Uint8Array(), 100).catch((e) => e)
    await vi.advanceTimersByTimeAsync(100)
    expect(await text).toBe('请求超时{"app":"app","fun":"x","data":{"a":[1]}}')
    expect(await binary).toBe('请求超时53')
    await deliver(reply(52, 1, '{"code":200}'))
    expect(texts('error')).toContain('错误的回调函数 1')
  })

  it.each([
    ['a text request', (si: SendInterface) => si.sendFun('app', 'getDeviceInfo', {}),
      '请求超时{"app":"app","fun":"getDeviceInfo","data":{}}'],
    ['a binary request', (si: SendInterface) => si.sendByte(1, new Uint8Array([100])), '请求超时53'],
    ['a ping', (si: SendInterface) => si.ping(), '请求超时55'],
  ])('times %s out after 30,000 ms when no time-out is named', async (_name, send, text) => {
    const { si } = link()
    const failure = send(si).catch((e) => e)
    await vi.advanceTimersByTimeAsync(29_999)
    expect(si.call.size).toBe(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(await failure).toBe(text)
    expect(si.call.size).toBe(0)
  })

  it('writes the request and its result to the console', async () => {
    const { si, deliver, texts } = link()
    const call = si.sendFun('app', 'getDeviceInfo', {})
    await deliver(reply(52, 1, '{"code":200,"data":{"w":1}}'))
    await call
    expect(texts('log')).toEqual(['发送指令 {"app":"app","fun":"getDeviceInfo","data":{}}', '收到返回 {"w":1}'])
  })

  it('answers the phone ping with call id 7 at once', async () => {
    const { ws, deliver } = link()
    const clock = hex('00 00 00 20 b5 2b 79 42')
    await deliver(concat(hex('0d 00 00 00 37 07 00 00 00'), clock))
    expect(ws.sent).toEqual([concat(hex('0d 00 00 00 38 07 00 00 00'), clock)])
  })

  it('measures its own ping by the clock in the pong', async () => {
    const { ws, si, deliver, texts } = link()
    const rtt = si.ping()
    await flush()
    const sent = ws.sent[0]
    vi.advanceTimersByTime(25)
    await deliver(concat(sent.subarray(0, 4), new Uint8Array([56]), sent.subarray(5)))
    expect(await rtt).toBe(25)
    expect(texts('log')).toEqual(['心跳成功,延迟 25'])
  })
})

describe('SendInterface read loop', () => {
  it('hands phone requests and byte messages to their handlers', async () => {
    const { si, deliver, texts } = link()
    const onData = vi.fn()
    const onByte = vi.fn()
    si.setOnDataFun(onData)
    si.setOnByteFun(onByte)
    const video = new Uint8Array(1000).fill(3)
    await deliver(
      reply(51, 0, '{"app":"device","fun":"appLogin"}'),
      encodeFrame({ type: 64, payload: video }),
      reply(53, 9, new Uint8Array([1, 2])),
    )
    expect(onData.mock.calls).toEqual([[0, '{"app":"device","fun":"appLogin"}']])
    expect(onByte.mock.calls).toEqual([[64, video], [53, hex('09 00 00 00 01 02')]])
    expect(texts('log')).toContain('0 {"app":"device","fun":"appLogin"}')
  })

  it('dispatches a frame split over messages once, and packed frames in order', async () => {
    const { si, deliver } = link()
    const got: number[][] = []
    si.setOnByteFun((type, bytes) => got.push([type, ...bytes]))
    const a = encodeFrame({ type: 64, payload: new Uint8Array([1, 2, 3]) })
    const b = encodeFrame({ type: 65, payload: new Uint8Array([4]) })
    await deliver(a.subarray(0, 2), a.subarray(2, 6))
    expect(got).toEqual([])
    await deliver(concat(a.subarray(6), b, a.subarray(0, 1)), a.subarray(1))
    expect(got).toEqual([[64, 1, 2, 3], [65, 4], [64, 1, 2, 3]])
  })

  it('reads on after a handler fails and skips empty frames', async () => {
    const { si, deliver, texts } = link()
    const onData = vi.fn().mockImplementationOnce(() => {
      throw new Error('bad json')
    })
    si.setOnDataFun(onData)
    await deliver(reply(51, 1, 'x'), hex('00 00 00 00'), reply(51, 2, 'y'))
    expect(onData.mock.calls).toEqual([[1, 'x'], [2, 'y']])
    expect(texts('error')).toEqual(['bad json'])
  })

  it.each([
    ['above the receive limit', 'ff ff ff 7f', 100],
    ['2^31 or more', '00 00 00 80', undefined],
    ['2^31 or more under a larger limit', '00 00 00 80', 0xffff_ffff],
  ])('closes the link on a length field %s', async (_name, length, maxFrameSize) => {
    const { conn, deliver, texts } = link({ maxFrameSize })
    await deliver(hex(length + ' 40'))
    expect(conn.isClosed).toBe(true)
    expect(texts('error').at(-1)).toMatch(/^帧长度超出限制/)
  })

  it.each([
    ['the tool closes the stream', (h: ReturnType<typeof link>) => h.conn.close()],
    ['the phone closes the WebSocket', (h: ReturnType<typeof link>) => h.ws.emit('close')],
    ['the WebSocket errors', (h: ReturnType<typeof link>) => h.ws.emit('error')],
  ])('when %s, every pending call fails at once with the closed-link text', async (_name, close) => {
    const h = link()
    const results = [
      h.si.sendFun('a', 'f', { n: 1 }),
      h.si.sendByte(1, new Uint8Array([100])),
      h.si.ping(),
    ].map((p) => p.then(() => 'resolved', (e: unknown) => e))
    await flush()
    // Three time-out timers and the heart-beat's.
    expect(vi.getTimerCount()).toBe(4)
    close(h)
    await flush()
    expect(h.si.call.size).toBe(0)
    // Their time-out timers are stopped with them, and so is the heart-beat's.
    expect(vi.getTimerCount()).toBe(0)
    const texts = (await Promise.all(results)).map((e) => (e instanceof Error ? e.message : e))
    expect(texts).toEqual([
      LINK_CLOSED_TEXT + '{"app":"a","fun":"f","data":{"n":1}}',
      LINK_CLOSED_TEXT + '53',
      LINK_CLOSED_TEXT + '55',
    ])
    await expect(h.si.sendFun('a', 'g', {})).rejects.toThrow('Connection closed')
  })

  it('a call whose frame still waits for the link to open fails when the link closes first', async () => {
    const ws = new FakeWebSocket(0)
    const rec = recordingEnv()
    const si = new SendInterface(new WsConn(ws, { env: rec.env }), { env: rec.env })
    const pending = si.sendFun('a', 'f', {}).catch((e: Error) => e.message)
    await vi.advanceTimersByTimeAsync(50)
    ws.emit('close')
    await flush()
    expect(await pending).toBe(LINK_CLOSED_TEXT + '{"app":"a","fun":"f","data":{}}')
    expect(ws.sent).toEqual([])
  })

  it('a call answered before the close keeps its result; the close fails only those still waiting', async () => {
    const { si, conn, deliver } = link()
    const answered = si.sendFun('a', 'f', {})
    const waiting = si.sendFun('a', 'g', {}).catch((e: Error) => e.message)
    await flush()
    await deliver(reply(52, 1, '{"code":200,"data":"ok"}'))
    conn.close()
    expect(await answered).toBe('ok')
    expect(await waiting).toMatch(new RegExp('^' + LINK_CLOSED_TEXT))
  })
})

describe('SendInterface heart-beat', () => {
  it('pings every interval while pongs come, and stops at the first ping that times out', async () => {
    const { ws, si, deliver } = link()
    expect([si.requestTimeout, si.heartbeatInterval, si.pingTimeout]).toEqual([30_000, 100_000, 30_000])
    const pings = () => ws.sent.filter((m) => m[4] === 55)
    await vi.advanceTimersByTimeAsync(99_999)
    expect(pings()).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(pings()).toHaveLength(1)
    const first = pings()[0]
    await deliver(concat(first.subarray(0, 4), new Uint8Array([56]), first.subarray(5)))
    await vi.advanceTimersByTimeAsync(100_000)
    expect(pings()).toHaveLength(2)
    await vi.advanceTimersByTimeAsync(30_000 + 100_000 * 3)
    expect(pings()).toHaveLength(2)
  })

  it.each([
    ['the tool closes the stream', (h: ReturnType<typeof link>) => h.conn.close()],
    ['the phone closes the WebSocket', (h: ReturnType<typeof link>) => h.ws.emit('close')],
  ])('when %s, the heart-beat stops at once: no timer left, no ping later', async (_name, close) => {
    const h = link()
    await vi.advanceTimersByTimeAsync(50_000)
    close(h)
    await flush()
    expect(vi.getTimerCount()).toBe(0)
    await vi.advanceTimersByTimeAsync(200_000)
    expect(h.ws.sent.filter((m) => m[4] === 55)).toEqual([])
  })
})
