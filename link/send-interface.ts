import type { Conn } from './conn.ts'
import { defaultEnv, type LinkEnv } from './env.ts'
import { decodeCommandReply, decodeFrameBody, encodeFrame, TcpType } from './frame.ts'
import { Heartbeat } from './heartbeat.ts'

export interface SendInterfaceOptions {
  env?: LinkEnv
  requestTimeout?: number
  heartbeatInterval?: number
  pingTimeout?: number
  /** The longest frame body the read loop accepts; defaults to the stream's receive limit. */
  maxFrameSize?: number
}

export const SEND_DEFAULTS = {
  requestTimeout: 30_000,
  heartbeatInterval: 100_000,
  pingTimeout: 30_000,
} as const

const MAX_CALL_ID = 0xffff_ffff
const MAX_FRAME_LENGTH = 0x7fff_ffff
const utf8Encoder = new TextEncoder()
const utf8Decoder = new TextDecoder()

type ReplyHandler = (payload: Uint8Array) => void

/** What a call still waiting for its reply fails with when its link closes. */
export const LINK_CLOSED_TEXT = '连接已断开，请求未完成: '

/**
 * The framed endpoint of one device link: numbers the calls it sends, matches replies,
 * times calls out, answers pings, hands the phone's requests and byte messages to
 * handlers, and pings on its own every `heartbeatInterval`. Single-threaded.
 */
export class SendInterface {
  callId = 1
  readonly call = new Map<number, ReplyHandler>()
  // The failure of each pending call, run when the link closes.
  private readonly abandon = new Map<number, () => void>()
  onDataFun: (callId: number, text: string) => void = () => {}
  onByteFun: (type: number, bytes: Uint8Array) => void = () => {}
  onErr: (error: unknown) => void = () => {}
  readonly conn: Conn

  readonly requestTimeout: number
  readonly heartbeatInterval: number
  readonly pingTimeout: number
  private readonly maxFrameSize: number
  private readonly env: LinkEnv
  private readonly heartbeat: Heartbeat

  constructor(conn: Conn, options: SendInterfaceOptions = {}) {
    this.conn = conn
    this.env = options.env ?? defaultEnv
    this.requestTimeout = options.requestTimeout ?? SEND_DEFAULTS.requestTimeout
    this.heartbeatInterval = options.heartbeatInterval ?? SEND_DEFAULTS.heartbeatInterval
    this.pingTimeout = options.pingTimeout ?? SEND_DEFAULTS.pingTimeout
    // A length of 2 GiB or more is never a frame, whatever the receive limit.
    this.maxFrameSize = Math.min(options.maxFrameSize ?? conn.maxBufferSize, MAX_FRAME_LENGTH)
    this.heartbeat = new Heartbeat(this.env, this.heartbeatInterval, () => this.ping())
    conn.addCloseEventListener(() => {
      this.heartbeat.stop()
      this.failPendingCalls()
    })
    void this.readLoop()
    this.heartbeat.start()
  }

  setOnDataFun(action: (callId: number, text: string) => void): void {
    this.onDataFun = action
  }

  setOnByteFun(action: (type: number, bytes: Uint8Array) => void): void {
    this.onByteFun = action
  }

  setOnErr(action: (error: unknown) => void): void {
    this.onErr = action
  }

  async sendFun(app: string, fun: string, data: unknown, timeout: number = this.requestTimeout): Promise<unknown> {
    const request = { app, fun, data }
    this.env.console.log('发送指令', request)
    let pending: Promise<unknown>
    try {
      const text = JSON.stringify(request)
      pending = this.startCall(TcpType.TcpType_Text, utf8Encoder.encode(text), timeout, text)
    } catch (error) {
      this.onErr(error)
      throw error
    }
    const result = await pending
    this.env.console.log('收到返回', result)
    return result
  }

  async sendByte(kind: number, bytes: Uint8Array, timeout: number = this.requestTimeout): Promise<Uint8Array> {
    let pending: Promise<unknown>
    try {
      const payload = new Uint8Array(1 + bytes.length)
      payload[0] = kind
      payload.set(bytes, 1)
      pending = this.startCall(TcpType.TcpType_Command, payload, timeout)
    } catch (error) {
      this.onErr(error)
      throw error
    }
    return (await pending) as Uint8Array
  }

  /** Writes one frame and waits for nothing: how replies go out. */
  sendCall(type: number, callId: number, bytes: Uint8Array): Promise<never> | undefined {
    try {
      this.conn.write(encodeFrame({ type, callId, payload: bytes }))
      return undefined
    } catch (error) {
      this.onErr(error)
      return Promise.reject(error)
    }
  }

  /** Round-trip time in milliseconds. */
  ping(): Promise<number> {
    const payload = new Uint8Array(8)
    new DataView(payload.buffer).setFloat64(0, this.env.now(), true)
    return this._sendByte(TcpType.TcpType_Ping, payload, this.pingTimeout) as Promise<number>
  }

  async _sendByte(type: number, payload: Uint8Array, timeout: number = this.requestTimeout): Promise<unknown> {
    return this.startCall(type, payload, timeout)
  }

  // Writes the frame now (throwing when the stream refuses it) and answers the pending reply.
  private startCall(type: number, payload: Uint8Array, timeout: number, requestText?: string): Promise<unknown> {
    const callId = timeout < 1 ? 0 : this.takeCallId()
    this.conn.write(encodeFrame({ type, callId, payload }))
    if (callId === 0) return Promise.resolve(undefined)
    const detail = () => (type === TcpType.TcpType_Text ? (requestText ?? utf8Decoder.decode(payload)) : String(type))
    return new Promise((resolve, reject) => {
      const forget = () => {
        this.call.delete(callId)
        this.abandon.delete(callId)
      }
      const timer = this.env.setTimeout(() => {
        forget()
        reject('请求超时' + detail())
      }, timeout)
      this.abandon.set(callId, () => {
        forget()
        this.env.clearTimeout(timer)
        reject(new Error(LINK_CLOSED_TEXT + detail()))
      })
      this.call.set(callId, (reply) => {
        forget()
        this.env.clearTimeout(timer)
        try {
          this.settleReply(type, reply, resolve, reject)
        } catch (error) {
          reject(error)
        }
      })
    })
  }

  // A closed link brings no more replies: its pending calls fail now, not at their time-outs.
  private failPendingCalls(): void {
    for (const fail of [...this.abandon.values()]) fail()
  }

  private settleReply(
    requestType: number,
    reply: Uint8Array,
    resolve: (value: unknown) => void,
    reject: (reason: unknown) => void,
  ): void {
    switch (requestType) {
      case TcpType.TcpType_Text: {
        const text = utf8Decoder.decode(reply)
        let parsed: unknown
        try {
          parsed = JSON.parse(text)
        } catch {
          reject(text)
          return
        }
        if (parsed === null) reject(text)
        else if ((parsed as { code?: unknown }).code === 200) resolve((parsed as { data?: unknown }).data)
        else reject(parsed)
        return
      }
      case TcpType.TcpType_Command: {
        const { status, data } = decodeCommandReply(reply)
        if (status === 200) resolve(data)
        else reject(utf8Decoder.decode(data))
        return
      }
      case TcpType.TcpType_Ping: {
        if (reply.length < 8) throw new Error(`心跳返回太短: ${reply.length} 字节`)
        const sent = new DataView(reply.buffer, reply.byteOffset, 8).getFloat64(0, true)
        const roundTrip = this.env.now() - sent
        this.env.console.log('心跳成功,延迟', roundTrip)
        resolve(roundTrip)
        return
      }
      default:
        resolve(reply)
    }
  }

  private takeCallId(): number {
    const id = this.callId
    this.callId = id >= MAX_CALL_ID ? 1 : id + 1
    return id
  }

  private async readLoop(): Promise<void> {
    const lengthField = new Uint8Array(4)
    const lengthView = new DataView(lengthField.buffer)
    try {
      for (;;) {
        await this.conn.readFull(lengthField)
        const length = lengthView.getUint32(0, true)
        if (length > this.maxFrameSize) throw new Error(`帧长度超出限制: ${length} 字节`)
        if (length === 0) continue
        const body = this.env.allocBytes(length)
        await this.conn.readFull(body)
        try {
          this.dispatch(body)
        } catch (error) {
          this.env.console.error(error)
        }
      }
    } catch (error) {
      this.env.console.error(error)
      this.conn.close()
    }
  }

  private dispatch(body: Uint8Array): void {
    const frame = decodeFrameBody(body)
    switch (frame.type) {
      case TcpType.TcpType_RText:
      case TcpType.TcpType_RCommand:
      case TcpType.TcpType_Pong: {
        const callId = frame.callId ?? 0
        const handler = this.call.get(callId)
        if (handler) handler(frame.payload)
        else this.env.console.error('错误的回调函数', callId)
        return
      }
      case TcpType.TcpType_Ping:
        this.conn.write(encodeFrame({ type: TcpType.TcpType_Pong, callId: frame.callId, payload: frame.payload }))
        return
      case TcpType.TcpType_Text: {
        const callId = frame.callId ?? 0
        const text = utf8Decoder.decode(frame.payload)
        this.env.console.log(callId, text)
        this.onDataFun(callId, text)
        return
      }
      default:
        this.onByteFun(frame.type, body.subarray(1))
    }
  }
}
