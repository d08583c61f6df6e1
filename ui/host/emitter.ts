/** A minimal typed event emitter: listeners run in the order they were added. */
export class Emitter<Events extends Record<string, unknown[]>> {
  private listeners: { [E in keyof Events]?: Array<(...args: Events[E]) => void> } = {}

  on<E extends keyof Events>(event: E, listener: (...args: Events[E]) => void): this {
    ;(this.listeners[event] ??= []).push(listener)
    return this
  }

  off<E extends keyof Events>(event: E, listener: (...args: Events[E]) => void): this {
    this.listeners[event] = this.listeners[event]?.filter((l) => l !== listener)
    return this
  }

  once<E extends keyof Events>(event: E, listener: (...args: Events[E]) => void): this {
    const wrapped = (...args: Events[E]) => {
      this.off(event, wrapped)
      listener(...args)
    }
    return this.on(event, wrapped)
  }

  /** A listener that throws is reported and does not stop the others. */
  emit<E extends keyof Events>(event: E, ...args: Events[E]): void {
    for (const listener of [...(this.listeners[event] ?? [])]) {
      try {
        listener(...args)
      } catch (e) {
        console.error(`[Emitter] listener of "${String(event)}" failed:`, e)
      }
    }
  }

  removeAllListeners(): this {
    this.listeners = {}
    return this
  }
}
