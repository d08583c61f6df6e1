import { BRIDGE_GLOBAL, type EventChannel, type HostBridge, type InvokeArgs, type InvokeOptions, type LostHandler } from '../bridge'

export interface SentCommand {
  cmd: string
  args: InvokeArgs | undefined
  options: InvokeOptions | undefined
}

type Answer = (args: InvokeArgs | undefined) => unknown

/** What the host's side of a channel puts through the callback: a message, one the page could not fetch, or the end marker. */
type InTurn = { message: unknown; index: number } | { lost: string; index: number }
type ChannelPacket = InTurn | { end: true; index: number }

/** The host's end of a channel the page opened: messages go out numbered in order, then the end. */
export class FakeChannelSender {
  private index = 0
  constructor(
    private readonly bridge: FakeBridge,
    readonly id: number,
  ) {}

  send(...messages: unknown[]): this {
    for (const message of messages) this.bridge.runCallback(this.id, { message, index: this.index++ })
    return this
  }

  /** Takes a message's turn as the host's script does when the page's fetch of it failed. */
  lose(reason: string): this {
    this.bridge.runCallback(this.id, { lost: reason, index: this.index++ })
    return this
  }

  /** Drops the channel, as the host does when the stream is over. */
  end(): void {
    this.bridge.runCallback(this.id, { end: true, index: this.index++ })
  }
}

/**
 * A host stand-in for units: records every command, answers from a table, and
 * delivers channel messages the way the host's page script does (in index
 * order, each once, a lost one to the lost handler, unregistering after the end marker).
 */
export class FakeBridge implements HostBridge {
  sent: SentCommand[] = []
  answers = new Map<string, Answer>()
  callbacks = new Map<number, (data: unknown) => void>()
  metadata = { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } }
  EventChannel = channelClass(this)
  private nextId = 1
  // One host end per channel, so its message numbers go on across look-ups.
  private readonly senders = new Map<number, FakeChannelSender>()

  answer(cmd: string, answer: Answer): this {
    this.answers.set(cmd, answer)
    return this
  }

  invoke(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<unknown> {
    this.sent.push({ cmd, args, options })
    const answer = this.answers.get(cmd)
    if (!answer) return Promise.resolve(null)
    try {
      return Promise.resolve(answer(args))
    } catch (e) {
      return Promise.reject(e)
    }
  }

  transformCallback(callback: (data: unknown) => void): number {
    const id = this.nextId++
    this.callbacks.set(id, callback)
    return id
  }

  unregisterCallback(id: number): void {
    this.callbacks.delete(id)
  }

  /** Runs a registered callback as the host's scripts do; false when none is registered under `id`. */
  runCallback(id: number, data: unknown): boolean {
    const callback = this.callbacks.get(id)
    callback?.(data)
    return callback !== undefined
  }

  /** The host's end of a channel: from the channel object in recorded arguments, or its "__CHANNEL__:" text. */
  channel(ref: unknown): FakeChannelSender {
    const text = typeof ref === 'string' ? ref : (ref as EventChannel | undefined)?.toJSON?.()
    const match = /^__CHANNEL__:(\d+)$/.exec(text ?? '')
    if (!match) throw new Error(`not a channel: ${String(ref)}`)
    const id = Number(match[1])
    let sender = this.senders.get(id)
    if (!sender) this.senders.set(id, (sender = new FakeChannelSender(this, id)))
    return sender
  }

  /** The channel passed as `key` (default "onEvent") in the last command `cmd` sent. */
  channelOf(cmd: string, key = 'onEvent'): FakeChannelSender {
    const last = [...this.sent].reverse().find((s) => s.cmd === cmd)
    if (!last) throw new Error(`${cmd} was not sent`)
    return this.channel((last.args as Record<string, unknown>)[key])
  }

  commands(): string[] {
    return this.sent.map((s) => s.cmd)
  }

  install(): this {
    ;(globalThis as Record<string, unknown>)[BRIDGE_GLOBAL] = this
    return this
  }

  static uninstall(): void {
    delete (globalThis as Record<string, unknown>)[BRIDGE_GLOBAL]
  }
}

function channelClass(bridge: FakeBridge) {
  return class FakeEventChannel implements EventChannel {
    readonly id: number
    private nextIndex = 0
    private endIndex: number | null = null
    private readonly early = new Map<number, InTurn>()
    onlost: LostHandler | null

    constructor(
      public onmessage: (message: unknown) => void = () => {},
      onlost?: LostHandler,
    ) {
      this.onlost = onlost ?? null
      this.id = bridge.transformCallback((data) => this.receive(data as ChannelPacket))
    }

    private receive(packet: ChannelPacket): void {
      if ('end' in packet) this.endIndex = packet.index
      else if (packet.index === this.nextIndex) {
        this.take(packet)
        while (this.early.has(this.nextIndex)) {
          const next = this.early.get(this.nextIndex)!
          this.early.delete(this.nextIndex)
          this.take(next)
        }
      } else if (packet.index > this.nextIndex) this.early.set(packet.index, packet)
      if (this.endIndex !== null && this.nextIndex >= this.endIndex) bridge.unregisterCallback(this.id)
    }

    private take(packet: InTurn): void {
      this.nextIndex++
      if (!('lost' in packet)) this.onmessage(packet.message)
      else if (this.onlost) this.onlost(packet.index, packet.lost)
      else console.error(`[FakeBridge] channel ${this.id} lost message ${packet.index}: ${packet.lost}`)
    }

    toJSON(): string {
      return `__CHANNEL__:${this.id}`
    }
  }
}

/** Lets pending promise callbacks run. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0))
