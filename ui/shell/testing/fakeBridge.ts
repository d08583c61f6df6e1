import { BRIDGE_GLOBAL, type EventChannel, type HostBridge, type InvokeArgs, type InvokeOptions } from '../host/bridge'

export interface SentCommand {
  cmd: string
  args: InvokeArgs | undefined
  options: InvokeOptions | undefined
}

type Answer = (args: InvokeArgs | undefined) => unknown

/** A host stand-in for units: records every command and answers from a table. */
export class FakeBridge implements HostBridge {
  sent: SentCommand[] = []
  answers = new Map<string, Answer>()
  callbacks = new Map<number, (data: unknown) => void>()
  metadata = { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } }
  EventChannel = class implements EventChannel {
    readonly id = 0
    constructor(public onmessage: (message: unknown) => void = () => {}) {}
    toJSON() {
      return `__CHANNEL__:${this.id}`
    }
  }
  private nextId = 1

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

/** Lets pending promise callbacks run. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0))
