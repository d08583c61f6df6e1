// Phones for the device manager's units: a WebSocket stand-in per link, wired to a
// scripted phone that speaks real frames (logins, setRunModel, device info, permission
// checks, shell lines, pings), so the real link and SDK run above it.
import { decodeFrameBody, encodeFrame, TcpType, type WebSocketConstructor, type WebSocketLike } from '@link/index.ts'

type Listener = (event: unknown) => void
type LinkName = 'sys' | 'app'

const utf8 = new TextEncoder()
const fromUtf8 = new TextDecoder()

export interface PhoneScript {
  /** Links whose sockets fail to open (an error, then a close). */
  refuse?: LinkName[]
  /** Who logs in first; "never": both links open but no login comes. */
  login?: 'sys-first' | 'app-first' | 'never'
  /** false: setRunModel is never answered. */
  runModelReply?: boolean
  /** Closes this link when setRunModel arrives, before answering it. */
  closeOnRunModel?: LinkName
  /** What getDeviceInfo answers as packName, one value per call (the last one repeats). */
  packNames?: unknown[]
  /** The permission checks' answers by request name; missing ones answer false. */
  granted?: Record<string, boolean>
  /** Requests answered with code -1 and this message, by request name. */
  fail?: Record<string, string>
  /** On a shell line: what the phone does (turn permissions on, restart...). */
  onShell?: (line: string, phone: FakePhone) => void
}

/** One socket of the tool, as the phone sees it. */
export class FakeSocket implements WebSocketLike {
  readyState = 0
  binaryType = 'blob'
  bufferedAmount = 0
  onmessage: ((event: { data: unknown }) => void) | null = null
  closedBy: 'tool' | 'phone' | null = null
  private listeners: Record<string, Listener[]> = {}
  private inbox = new Uint8Array(0)

  constructor(
    readonly url: string,
    readonly link: LinkName,
    private readonly phone: FakePhone | undefined,
  ) {
    void Promise.resolve().then(() => this.start())
  }

  addEventListener(type: string, listener: Listener): void {
    ;(this.listeners[type] ??= []).push(listener)
  }

  send(data: Uint8Array): void {
    if (this.readyState !== 1) throw new Error('socket not open')
    const all = new Uint8Array(this.inbox.length + data.length)
    all.set(this.inbox)
    all.set(data, this.inbox.length)
    let at = 0
    while (all.length - at >= 4) {
      const length = new DataView(all.buffer, at).getUint32(0, true)
      if (all.length - at - 4 < length) break
      const frame = decodeFrameBody(all.slice(at + 4, at + 4 + length))
      at += 4 + length
      void Promise.resolve().then(() => this.phone?.received(this, frame.type, frame.callId ?? 0, frame.payload))
    }
    this.inbox = all.slice(at)
  }

  close(): void {
    this.end('tool')
  }

  /** The phone closes its side (1001 for an app restart). */
  serverClose(): void {
    this.end('phone')
  }

  deliver(bytes: Uint8Array): void {
    if (this.readyState !== 1) return
    const copy = bytes.slice().buffer
    void Promise.resolve().then(() => this.onmessage?.({ data: copy }))
  }

  private start(): void {
    if (this.readyState !== 0) return
    if (!this.phone || this.phone.script.refuse?.includes(this.link)) {
      this.readyState = 3
      this.emit('error')
      this.emit('close')
      return
    }
    this.readyState = 1
    this.emit('open')
    this.phone.attach(this)
  }

  private end(by: 'tool' | 'phone'): void {
    if (this.readyState >= 2) return
    this.readyState = 3
    this.closedBy = by
    this.phone?.detach(this)
    void Promise.resolve().then(() => this.emit('close'))
  }

  private emit(type: string): void {
    for (const listener of this.listeners[type] ?? []) listener({ type })
  }
}

export interface PhoneRequest {
  link: LinkName
  app: string
  fun: string
  data: Record<string, unknown>
}

export class FakePhone {
  readonly requests: PhoneRequest[] = []
  readonly shell: string[] = []
  /** Every socket that reached this phone, in order. */
  readonly sockets: FakeSocket[] = []
  private current: Partial<Record<LinkName, FakeSocket>> = {}
  private callId = 1
  private infoCalls = 0

  constructor(
    readonly address: string,
    public script: PhoneScript,
  ) {}

  /** The sockets currently open, sys then app. */
  openSockets(): FakeSocket[] {
    return (['sys', 'app'] as const).flatMap((l) => (this.current[l] ? [this.current[l]] : []))
  }

  /** Both links close from the phone's side, as when the app restarts. */
  closeAll(): void {
    for (const socket of this.openSockets()) socket.serverClose()
  }

  attach(socket: FakeSocket): void {
    this.sockets.push(socket)
    this.current[socket.link] = socket
    const { sys, app } = this.current
    if (!sys || !app) return
    const order = this.script.login ?? 'sys-first'
    if (order === 'never') return
    const links: LinkName[] = order === 'app-first' ? ['app', 'sys'] : ['sys', 'app']
    for (const link of links) this.call(link, 'device', link === 'sys' ? 'sysLogin' : 'appLogin')
  }

  detach(socket: FakeSocket): void {
    if (this.current[socket.link] === socket) delete this.current[socket.link]
  }

  /** The phone's own request on a link. */
  call(link: LinkName, app: string, fun: string, data: unknown = {}): void {
    const payload = utf8.encode(JSON.stringify({ app, fun, data }))
    this.current[link]?.deliver(encodeFrame({ type: TcpType.TcpType_Text, callId: this.callId++, payload }))
  }

  received(socket: FakeSocket, type: number, callId: number, payload: Uint8Array): void {
    if (type === TcpType.TcpType_Ping) {
      socket.deliver(encodeFrame({ type: TcpType.TcpType_Pong, callId, payload }))
      return
    }
    if (type !== TcpType.TcpType_Text) return
    const body = JSON.parse(fromUtf8.decode(payload)) as { app: string; fun: string; data: Record<string, unknown> }
    this.requests.push({ link: socket.link, app: body.app, fun: body.fun, data: body.data })
    const reply = (rmsg: object) =>
      socket.deliver(encodeFrame({ type: TcpType.TcpType_RText, callId, payload: utf8.encode(JSON.stringify(rmsg)) }))
    const failure = this.script.fail?.[body.fun]
    if (failure !== undefined) {
      reply({ data: '', code: -1, msg: failure, t: 0 })
      return
    }
    const answer = this.answer(body)
    if (answer !== NO_REPLY) reply({ data: answer, code: 200, msg: '', t: 0 })
  }

  private answer(body: { app: string; fun: string; data: Record<string, unknown> }): unknown {
    switch (`${body.app}.${body.fun}`) {
      case 'app.setRunModel':
        if (this.script.closeOnRunModel) this.current[this.script.closeOnRunModel]?.serverClose()
        return this.script.runModelReply === false ? NO_REPLY : null
      case 'app.getDeviceInfo': {
        const names = this.script.packNames ?? ['com.tavrin.app']
        const packName = names[Math.min(this.infoCalls++, names.length - 1)]
        return { packName, screenWidth: 1080, screenHeight: 2400 }
      }
      case 'shell.executeCommand': {
        const line = String(body.data.shell)
        this.shell.push(line)
        this.script.onShell?.(line, this)
        return ''
      }
      default:
        if (body.app === 'auth') return this.script.granted?.[body.fun] ?? false
        return null
    }
  }
}

const NO_REPLY = Symbol('no reply')

/** Phones by "host:port", and the WebSocket constructor that reaches them. */
export class FakeNetwork {
  readonly phones = new Map<string, FakePhone>()
  /** The URL of every socket made, in order. */
  readonly created: string[] = []
  readonly sockets: FakeSocket[] = []

  add(host: string, port: number, script: PhoneScript = {}): FakePhone {
    const phone = new FakePhone(`${host}:${port}`, script)
    this.phones.set(phone.address, phone)
    return phone
  }

  /** Called with `new`; answers the socket to the phone at the URL's host and port, if any. */
  readonly WebSocket: WebSocketConstructor = makeSocketConstructor(this)
}

function makeSocketConstructor(network: FakeNetwork): WebSocketConstructor {
  return function FakeWebSocket(url: string): FakeSocket {
    const parsed = new URL(url)
    const socket = new FakeSocket(url, parsed.pathname === '/wsSys' ? 'sys' : 'app', network.phones.get(parsed.host))
    network.created.push(url)
    network.sockets.push(socket)
    return socket
  } as unknown as WebSocketConstructor
}
