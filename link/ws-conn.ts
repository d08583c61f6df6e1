import { Conn, type ConnOptions } from './conn.ts'

/** What the stream needs of a WebSocket: the page's own, or the `ws` package's in Node. */
export interface WebSocketLike {
  readonly readyState: number
  readonly bufferedAmount: number
  readonly url: string
  binaryType: string
  send(data: Uint8Array): void
  close(code?: number, reason?: string): void
  onmessage: ((event: { data: unknown }) => void) | null
  addEventListener(type: 'open' | 'close' | 'error', listener: (event: unknown) => void): void
}

export type WebSocketConstructor = new (url: string) => WebSocketLike

export interface WsConnectOptions extends ConnOptions {
  /** Defaults to the page's global WebSocket. */
  WebSocket?: WebSocketConstructor
}

const OPEN = 1
const CLOSING = 2

/** The byte stream over one WebSocket; every device link is one of these. */
export class WsConn extends Conn {
  readonly ws: WebSocketLike

  constructor(ws: WebSocketLike, options: ConnOptions = {}) {
    super(options)
    this.ws = ws
    this.setupWebSocket()
  }

  /** Opens a WebSocket to `url` and makes the stream over it at once. */
  static connect(url: string, options: WsConnectOptions = {}): WsConn {
    const Ctor = options.WebSocket ?? (globalThis as { WebSocket?: WebSocketConstructor }).WebSocket
    if (!Ctor) throw new Error('当前环境没有 WebSocket')
    return new WsConn(new Ctor(url), options)
  }

  protected _write(bytes: Uint8Array): void {
    if (this.isClosed) throw new Error('Connection closed')
    this.ws.send(bytes)
  }

  protected _close(): void {
    if (this.ws.readyState < CLOSING) this.ws.close()
  }

  protected _getBufferedAmount(): number {
    return this.ws.bufferedAmount
  }

  protected _localAddr(): string {
    return this.ws.url
  }

  protected _remoteAddr(): string {
    return this.ws.url
  }

  private setupWebSocket(): void {
    // A Blob would need one more asynchronous step; other binary types arrive ready to use.
    if (this.ws.binaryType === 'blob') this.ws.binaryType = 'arraybuffer'
    this.ws.onmessage = (event) => this.handleMessage(event)
    this.ws.addEventListener('error', (event) => {
      this.env.console.warn('ws错误', event)
      this.close()
    })
    this.ws.addEventListener('close', () => {
      this.env.console.warn('ws断开')
      this.close()
    })
    if (this.ws.readyState === OPEN) this.open()
    else this.ws.addEventListener('open', () => this.open())
  }

  handleMessage(event: { data: unknown }): void {
    this.messageQueue.push(() => {
      const data = event.data
      if (typeof data === 'string') {
        this.env.console.warn('ws读取消息错误', data)
        return
      }
      const fail = (error: unknown) => {
        this.env.console.warn('处理消息错误', data, error)
        this.close()
      }
      try {
        const bytes = messageBytes(data)
        if (bytes instanceof Uint8Array) this._onData(bytes)
        else return bytes.then((b) => this._onData(b)).catch(fail)
      } catch (error) {
        fail(error)
      }
    })
  }
}

// Array buffers and views at once; a Blob only asynchronously.
function messageBytes(data: unknown): Uint8Array | Promise<Uint8Array> {
  if (data instanceof ArrayBuffer) return new Uint8Array(data)
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
  if (data && typeof (data as Blob).arrayBuffer === 'function') {
    return (data as Blob).arrayBuffer().then((buffer) => new Uint8Array(buffer))
  }
  throw new Error(`无法读取的消息类型: ${Object.prototype.toString.call(data)}`)
}
