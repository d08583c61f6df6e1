import { shallowRef } from 'vue'
import type { LogEntry, Logger } from './logger'

/** Runs an action once, later: before the next frame is drawn. */
export type FrameScheduler = (action: () => void) => void

const nextFrame: FrameScheduler = (action) => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => action())
  else setTimeout(action, 16)
}

/** The pages' observable mirror of the logger; pages log through it too. */
export class LogStore {
  readonly maxLogs = 1000
  // The list itself is exact at every moment; watchers of the view are told of its
  // changes at most once a frame, so a burst of lines renders once, not per line.
  private readonly logs: LogEntry[] = []
  private readonly revision = shallowRef(0)
  private notifyPending = false
  private readonly view: readonly LogEntry[]
  // Views key their rows by these, so dropping the oldest entry moves no row.
  private readonly ids = new WeakMap<LogEntry, number>()
  private nextId = 1

  constructor(
    private readonly logger: Logger,
    private readonly schedule: FrameScheduler = nextFrame,
  ) {
    const revision = this.revision
    this.view = new Proxy(this.logs, {
      get(target, key) {
        void revision.value
        return Reflect.get(target, key)
      },
      set: () => false,
      deleteProperty: () => false,
      defineProperty: () => false,
    })
    logger.setOnLog((entry) => {
      this.ids.set(entry, this.nextId++)
      this.logs.push(entry)
      if (this.logs.length > this.maxLogs) this.logs.shift()
      this.changed()
    })
    this.info('系统', '程序启动')
  }

  private changed(): void {
    if (this.notifyPending) return
    this.notifyPending = true
    this.schedule(() => {
      this.notifyPending = false
      this.revision.value++
    })
  }

  info(tag: string, content: string): void {
    this.logger.info(tag, content)
  }

  warn(tag: string, content: string): void {
    this.logger.warn(tag, content)
  }

  error(tag: string, content: string): void {
    this.logger.error(tag, content)
  }

  /** The observable list itself; it stays the same object for the page's whole life. */
  getLogs(): readonly LogEntry[] {
    return this.view
  }

  /** A number that names the entry for as long as the page lives; 0 for an entry the store never held. */
  entryId(entry: LogEntry): number {
    return this.ids.get(entry) ?? 0
  }

  /** Emptied in place, so views that hold the list keep seeing what comes after. */
  clear(): void {
    this.logger.clear()
    this.logs.length = 0
    this.changed()
  }

  exportLogs(): string {
    return this.logger.exportLogs()
  }
}
