import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { CONN_DEFAULTS } from './conn.ts'
import { WsConn } from './ws-conn.ts'
import { FakeWebSocket, recordingEnv } from './testing/fake-websocket.ts'

const flush = () => vi.advanceTimersByTimeAsync(0)

function openConn(options: { maxBufferSize?: number } = {}) {
  const ws = new FakeWebSocket(1)
  const rec = recordingEnv()
  const conn = new WsConn(ws, { env: rec.env, ...options })
  return { ws, conn, ...rec }
}

function bytes(n: number, fill = 0): Uint8Array {
  return new Uint8Array(n).fill(fill)
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('Conn writing', () => {
  it.each([
    [0, []],
    [51_200, [51_200]],
    [51_201, [51_200, 1]],
    [120_000, [51_200, 51_200, 17_600]],
  ])('a write of %i bytes goes out as slices %j', async (size, slices) => {
    const { ws, conn } = openConn()
    const data = new Uint8Array(size)
    for (let i = 0; i < size; i++) data[i] = i & 0xff
    expect(conn.write(data)).toBe(size)
    await flush()
    expect(ws.sent.map((m) => m.length)).toEqual(slices)
    expect(Buffer.compare(ws.sentBytes(), data)).toBe(0)
  })

  it('never interleaves two writes, even while the socket is backed up', async () => {
    const { ws, conn } = openConn()
    let full = 5
    ws.buffered = () => (full-- > 0 ? CONN_DEFAULTS.maxBufferedAmount + 1 : 0)
    conn.write(bytes(120_000, 0xaa))
    conn.write(bytes(60_000, 0xbb))
    await vi.advanceTimersByTimeAsync(10)
    expect(ws.sent.map((m) => [m[0], m.length])).toEqual([
      [0xaa, 51_200], [0xaa, 51_200], [0xaa, 17_600], [0xbb, 51_200], [0xbb, 8_800],
    ])
  })

  it('holds writes until the socket opens, polling every 10 ms', async () => {
    const ws = new FakeWebSocket(0)
    const conn = new WsConn(ws, { env: recordingEnv().env })
    conn.write(bytes(3, 1))
    await vi.advanceTimersByTimeAsync(50)
    expect(ws.sent).toEqual([])
    ws.emit('open')
    expect(conn.isOpen).toBe(true)
    await vi.advanceTimersByTimeAsync(9)
    expect(ws.sent).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    expect(ws.sent).toEqual([bytes(3, 1)])
  })

  it('drops queued writes when closed before opening; later writes fail at once', async () => {
    const ws = new FakeWebSocket(0)
    const { env, texts } = recordingEnv()
    const conn = new WsConn(ws, { env })
    conn.write(bytes(3))
    conn.write(bytes(4))
    conn.close()
    ws.emit('open')
    await vi.advanceTimersByTimeAsync(100)
    expect(ws.sent).toEqual([])
    expect(conn.isOpen).toBe(false)
    expect(texts('warn')).toEqual(['发送失败连接已经关闭'])
    expect(() => conn.write(bytes(1))).toThrow('Connection closed')
  })

  it('stops sending and closes when the socket refuses a slice', async () => {
    const { ws, conn, texts } = openConn()
    ws.failSend = new Error('refused')
    conn.write(bytes(120_000))
    await flush()
    expect(conn.isClosed).toBe(true)
    expect(texts('warn')[0]).toBe('发送数据错误 refused')
    expect(ws.closeCalls).toBe(1)
  })

  it('ends a backed-up write without sending once the stream closes', async () => {
    const { ws, conn } = openConn()
    ws.buffered = () => CONN_DEFAULTS.maxBufferedAmount + 1
    conn.write(bytes(10))
    await flush()
    conn.close()
    await flush()
    expect(ws.sent).toEqual([])
  })
})

describe('Conn reading', () => {
  it('takes what a read asks for and keeps the rest', async () => {
    const { ws, conn } = openConn()
    ws.receive(Uint8Array.from([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]).buffer)
    await flush()
    const buf = new Uint8Array(4)
    expect(await conn.read(buf)).toBe(4)
    expect(buf).toEqual(Uint8Array.from([0, 1, 2, 3]))
    const rest = new Uint8Array(10)
    expect(await conn.read(rest)).toBe(6)
    expect(rest.subarray(0, 6)).toEqual(Uint8Array.from([4, 5, 6, 7, 8, 9]))
  })

  const asBuffer = (b: Uint8Array) => b.slice().buffer
  const asView = (b: Uint8Array) => new Uint8Array([9, ...b, 9]).subarray(1, 1 + b.length)
  const asBlob = (b: Uint8Array) => new Blob([b.slice()])
  it.each([
    ['ArrayBuffers', asBuffer, asBuffer],
    ['views into larger buffers', asView, asView],
    ['Blobs', asBlob, asBlob],
    ['a Blob, then an ArrayBuffer that is ready first', asBlob, asBuffer],
  ])('reads the bytes of %s in message order', async (_name, first, second) => {
    const { ws, conn } = openConn()
    ws.receive(first(Uint8Array.from([1, 2, 3])))
    ws.receive(second(Uint8Array.from([4, 5])))
    const buf = new Uint8Array(5)
    await conn.readFull(buf)
    expect(buf).toEqual(Uint8Array.from([1, 2, 3, 4, 5]))
  })

  it('keeps a read waiting through an empty message', async () => {
    const { ws, conn } = openConn()
    const reading = conn.read(new Uint8Array(4))
    ws.receive(new ArrayBuffer(0))
    ws.receive(new Uint8Array([1, 2]).buffer)
    expect(await reading).toBe(2)
    expect(conn.isClosed).toBe(false)
  })

  it('refuses a second reader; the first still completes', async () => {
    const { ws, conn } = openConn()
    const first = conn.read(new Uint8Array(4))
    await expect(conn.read(new Uint8Array(4))).rejects.toThrow('只能允许单线程读取')
    ws.receive(new Uint8Array([7]).buffer)
    expect(await first).toBe(1)
  })

  it.each([
    ['close()', (_ws: FakeWebSocket, conn: WsConn) => conn.close()],
    ['the socket closing', (ws: FakeWebSocket) => ws.emit('close')],
    ['a socket error then close', (ws: FakeWebSocket) => (ws.emit('error'), ws.emit('close'))],
  ])('%s wakes the waiting read with 0 and runs the listeners once', async (_name, end) => {
    const { ws, conn } = openConn()
    const closed = vi.fn()
    conn.addCloseEventListener(closed)
    const reading = conn.readFull(new Uint8Array(2))
    end(ws, conn)
    await expect(reading).rejects.toThrow('Unexpected EOF')
    expect(closed).toHaveBeenCalledTimes(1)
    expect(ws.closeCalls).toBeLessThanOrEqual(1)
    await expect(conn.read(new Uint8Array(1))).rejects.toThrow('连接关闭')
  })

  it('closes once; a failing listener stops the later ones but not the socket close', () => {
    const { ws, conn, texts } = openConn()
    const order: string[] = []
    conn.addCloseEventListener(() => order.push('a'))
    conn.addCloseEventListener(() => {
      throw new Error('boom')
    })
    conn.addCloseEventListener(() => order.push('c'))
    conn.close()
    conn.close()
    expect(order).toEqual(['a'])
    expect(ws.closeCalls).toBe(1)
    expect(texts('error')).toEqual(['boom'])
  })

  it('fails a read that outlasts the read deadline and closes', async () => {
    const { conn, texts } = openConn()
    conn.setReadDeadline(50)
    const reading = conn.read(new Uint8Array(1))
    const outcome = expect(reading).rejects.toThrow('读取超时')
    await vi.advanceTimersByTimeAsync(50)
    await outcome
    expect(conn.isClosed).toBe(true)
    expect(texts('error')).toEqual(['读取超时'])
  })

  it('drops a text message and reads the next binary one', async () => {
    const { ws, conn, texts } = openConn()
    ws.receive('hello')
    ws.receive(new Uint8Array([5]).buffer)
    const buf = new Uint8Array(1)
    expect(await conn.read(buf)).toBe(1)
    expect(buf[0]).toBe(5)
    expect(conn.isClosed).toBe(false)
    expect(texts('warn')).toEqual(['ws读取消息错误 hello'])
  })

  it('closes when a message cannot be read', async () => {
    const { ws, conn, texts } = openConn()
    ws.receive(42)
    await flush()
    expect(conn.isClosed).toBe(true)
    expect(texts('warn')[0]).toMatch(/^处理消息错误 42/)
  })

  it('counts unread bytes against the receive limit as they arrive', async () => {
    const { ws, conn, texts } = openConn({ maxBufferSize: 100 })
    ws.receive(bytes(60).buffer)
    ws.receive(bytes(40).buffer)
    await flush()
    expect(conn.isClosed).toBe(false)
    ws.receive(bytes(1).buffer)
    await flush()
    expect(conn.isClosed).toBe(true)
    expect(texts('error')).toEqual(['缓冲区已满'])
    expect(texts('warn')[0]).toMatch(/^处理消息错误 .*缓冲区已满$/)
  })
})

describe('Conn life cycle', () => {
  it('is open at once over a socket that is already open', () => {
    const opened = vi.fn()
    const { conn } = openConn()
    expect(conn.isOpen).toBe(true)
    conn.addOpenEventListener(opened)
    expect(opened).not.toHaveBeenCalled()
  })

  it('never opens once closed', () => {
    const ws = new FakeWebSocket(0)
    const conn = new WsConn(ws, { env: recordingEnv().env })
    const opened = vi.fn()
    conn.addOpenEventListener(opened)
    conn.close()
    ws.emit('open')
    conn.open()
    expect([conn.isOpen, opened.mock.calls.length, ws.closeCalls]).toEqual([false, 0, 1])
  })

  it('does not close a socket that is already closing', () => {
    const { ws, conn } = openConn()
    ws.readyState = 2
    conn.close()
    expect(ws.closeCalls).toBe(0)
  })
})
