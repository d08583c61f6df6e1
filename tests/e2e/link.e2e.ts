import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import WebSocket from 'ws'
import { LINK_CLOSED_TEXT, SendInterface } from '../../link/send-interface.ts'
import { WsConn, type WebSocketConstructor } from '../../link/ws-conn.ts'
import { recordingEnv } from '../../link/testing/fake-websocket.ts'
import { PhoneSim } from './support/phone-sim.ts'

const json = '{"app":"app","fun":"getDeviceInfo","data":{}}'
const hexOf = (text: string) => Buffer.from(text).toString('hex')
const wait = (ms: number) => new Promise((r) => setTimeout(r, ms))

let sim: PhoneSim

beforeAll(async () => {
  sim = await PhoneSim.start({ address: '127.0.0.11' })
})
afterAll(() => sim?.stop())

async function openLink(link: 'app' | 'sys' = 'app', requestTimeout?: number) {
  const rec = recordingEnv()
  const conn = WsConn.connect(sim.url(link), { env: rec.env, WebSocket: WebSocket as unknown as WebSocketConstructor })
  const si = new SendInterface(conn, { env: rec.env, requestTimeout })
  const connected = await sim.connected(link)
  await until(() => conn.isOpen)
  const frame = (type: number) => sim.nextFrame({ link, conn: connected.conn as number, type })
  return { conn, si, frame, ...rec }
}

async function until(ok: () => boolean, ms = 5_000) {
  for (const end = Date.now() + ms; !ok(); await wait(5)) if (Date.now() > end) throw new Error('condition not met')
}

describe('link against the phone simulator', () => {
  it('sends the text request frame byte for byte and gets its data', async () => {
    await sim.command({ cmd: 'reply', match: { fun: 'getDeviceInfo' }, code: 200, data: { screenWidth: 1080 }, once: true })
    const { si, conn, frame: nextFrame } = await openLink()
    await expect(si.sendFun('app', 'getDeviceInfo', {})).resolves.toEqual({ screenWidth: 1080 })
    const frame = await nextFrame(51)
    // 32 00 00 00 | 33 | 01 00 00 00 | the 45 bytes of the JSON text
    expect([frame.length, frame.type, frame.callId, frame.payload]).toEqual([0x32, 0x33, 1, hexOf(json)])
    conn.close()
  })

  it('sends calls made before the socket opened, and a large request in 51,200-byte slices', async () => {
    await sim.command({ cmd: 'reply', match: { type: 53, kind: 7 }, status: 200, hex: '01', once: true })
    const rec = recordingEnv()
    const conn = WsConn.connect(sim.url('app'), { env: rec.env, WebSocket: WebSocket as unknown as WebSocketConstructor })
    const si = new SendInterface(conn, { env: rec.env })
    expect(conn.isOpen).toBe(false)
    const big = new Uint8Array(120_000).map((_, i) => i % 251)
    await expect(si.sendByte(7, big)).resolves.toEqual(new Uint8Array([1]))
    const { conn: id } = await sim.connected('app')
    const frame = await sim.nextFrame({ conn: id as number, type: 53 })
    expect([frame.kind, frame.size]).toEqual([7, 120_001])
    expect(frame.payload).toBe('07' + Buffer.from(big).toString('hex'))
    conn.close()
  })

  it('answers the phone ping with the same frame as type 56', async () => {
    const { conn, frame } = await openLink()
    await sim.command({ cmd: 'send', link: 'app', raw: '0d00000037070000000102030405060708' })
    const pong = await frame(56)
    expect([pong.length, pong.callId, pong.payload]).toEqual([0x0d, 7, '0102030405060708'])
    conn.close()
  })

  it.each([
    ['split over one-byte and odd-sized messages', { split: [1, 1, 2, 3, 5, 8] }],
    ['cut in 7-byte messages', { chunk: 7 }],
  ])('reassembles a reply %s', async (_name, shape) => {
    await sim.command({ cmd: 'reply', match: { type: 53, kind: 9 }, status: 200, size: 300, ...shape, once: true })
    const { si, conn } = await openLink()
    const data = await si.sendByte(9, new Uint8Array([1]))
    expect(data.length).toBe(300)
    expect(data.every((b, i) => b === (i & 0xff))).toBe(true)
    conn.close()
  })

  it('dispatches packed frames in order: byte messages, then the reply', async () => {
    const { si, conn, frame } = await openLink('sys')
    const got: Array<[number, number]> = []
    si.setOnByteFun((type, bytes) => got.push([type, bytes.length]))
    await sim.command({ cmd: 'reply', match: { type: 51 }, none: true, once: true })
    const pending = si.sendFun('a', 'b', null)
    const request = await frame(51)
    await sim.command({
      cmd: 'send', link: 'sys',
      frames: [{ type: 64, size: 1000 }, { type: 65, hex: '01' }, { type: 52, callId: request.callId, code: 200, data: 'ok' }],
    })
    await expect(pending).resolves.toBe('ok')
    expect(got).toEqual([[64, 1000], [65, 1]])
    conn.close()
  })

  it('times out with "请求超时" + the exact request JSON; the late reply is dropped', async () => {
    await sim.command({ cmd: 'reply', match: { fun: 'slow' }, code: 200, delayMs: 150, once: true })
    const { si, conn, texts } = await openLink('app', 50)
    const failure = await si.sendFun('app', 'slow', { n: '中' }).catch((e) => e)
    expect(failure).toBe('请求超时{"app":"app","fun":"slow","data":{"n":"中"}}')
    await until(() => texts('error').some((t) => t === '错误的回调函数 1'))
    expect(conn.isClosed).toBe(false)
    conn.close()
  })

  it.each([
    ['a type-52 reply to a binary request as a CommandReply', 53, { type: 52, status: 200, hex: 'cafe' }, { ok: 'cafe' }],
    ['a binary failure as its text', 53, { status: 500, text: '截图失败' }, { err: '截图失败' }],
    ['a text reply with another code as the whole reply', 51, { code: 404, msg: '无' },
      { err: { data: null, code: 404, msg: '无', t: 0 } }],
  ])('decodes %s', async (_name, type, action, outcome) => {
    await sim.command({ cmd: 'reply', match: { type }, ...action, once: true })
    const { si, conn } = await openLink()
    const call = type === 53 ? si.sendByte(1, new Uint8Array([100])) : si.sendFun('app', 'x', {})
    const settled = await call.then(
      (data) => ({ ok: Buffer.from(data as Uint8Array).toString('hex') }),
      (err) => ({ err }),
    )
    expect(settled).toEqual(outcome)
    conn.close()
  })

  it('hands the phone requests to the text handler and sends the answer back', async () => {
    const { si, conn, frame } = await openLink()
    si.setOnDataFun((callId, text) => {
      const req = JSON.parse(text)
      si.sendCall(52, callId, new TextEncoder().encode(JSON.stringify({ data: req.fun, code: 200, msg: '', t: 0 })))
    })
    const { callId } = await sim.command({ cmd: 'call', link: 'app', request: { app: 'device', fun: 'appLogin', data: {} } })
    const answer = await frame(52)
    expect([answer.callId, answer.text]).toEqual([callId, '{"data":"appLogin","code":200,"msg":"","t":0}'])
    conn.close()
  })

  it.each([
    ['a text message', { cmd: 'text', link: 'app', text: 'hi' }, ['ws读取消息错误 hi']],
    ['an empty binary message', { cmd: 'send', link: 'app', raw: '' }, []],
  ])('drops %s and keeps the link', async (_name, message, warnings) => {
    const { si, conn, texts } = await openLink()
    await sim.command(message)
    if (warnings.length) await until(() => texts('warn').length > 0)
    await sim.command({ cmd: 'reply', match: { fun: 'after' }, code: 200, data: 1, once: true })
    await expect(si.sendFun('x', 'after', {})).resolves.toBe(1)
    expect([conn.isClosed, texts('warn'), texts('error')]).toEqual([false, warnings, []])
    conn.close()
  })

  it.each(['close', 'abort'])('when the phone %ss the link, a waiting call fails at once and new calls with "Connection closed"', async (how) => {
    const { si, conn, texts, frame } = await openLink()
    await sim.command({ cmd: 'reply', match: { fun: 'unanswered' }, none: true, once: true })
    const started = Date.now()
    const waiting = si.sendFun('a', 'unanswered', {}).catch((e: Error) => e.message)
    await frame(51)
    await sim.command({ cmd: how, link: 'app' })
    await until(() => conn.isClosed)
    expect(texts('warn')).toContain('ws断开')
    expect(await waiting).toBe(LINK_CLOSED_TEXT + '{"app":"a","fun":"unanswered","data":{}}')
    // Far inside the 30-s time-out.
    expect(Date.now() - started).toBeLessThan(10_000)
    await expect(si.sendFun('a', 'b', {})).rejects.toThrow('Connection closed')
  })

  it('closes on a length field above the receive limit', async () => {
    const { conn, texts } = await openLink()
    await sim.command({ cmd: 'send', link: 'app', frame: { type: 64, hex: '00', length: 100 * 1024 * 1024 + 1 } })
    await until(() => conn.isClosed)
    expect(texts('error').some((t) => t.startsWith('帧长度超出限制'))).toBe(true)
  })

  it('measures its own ping through the simulator', async () => {
    const { si, conn } = await openLink()
    const rtt = await si.ping()
    expect(rtt).toBeGreaterThanOrEqual(0)
    expect(rtt).toBeLessThan(5_000)
    conn.close()
  })
})
