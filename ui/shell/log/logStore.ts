import { shallowReactive, toRaw } from 'vue'
import type { LogEntry, Logger } from './logger'

/** The pages' observable mirror of the logger; pages log through it too. */
export class LogStore {
  readonly maxLogs = 1000
  // Shallow: the list holds the logger's own entry objects, unwrapped.
  private readonly logs = shallowReactive<LogEntry[]>([])
  // Views key their rows by these, so dropping the oldest entry moves no row.
  private readonly ids = new WeakMap<LogEntry, number>()
  private nextId = 1

  constructor(private readonly logger: Logger) {
    logger.setOnLog((entry) => {
      this.ids.set(entry, this.nextId++)
      // Dropping the oldest through the proxy re-sets every index (over a millisecond per
      // line at the cap); it is dropped from the raw list, and the push notifies for both.
      const raw = toRaw(this.logs)
      if (raw.length >= this.maxLogs) raw.shift()
      this.logs.push(entry)
    })
    this.info('系统', '程序启动')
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
    return this.logs
  }

  /** A number that names the entry for as long as the page lives; 0 for an entry the store never held. */
  entryId(entry: LogEntry): number {
    return this.ids.get(entry) ?? 0
  }

  /** Emptied in place, so views that hold the list keep seeing what comes after. */
  clear(): void {
    this.logger.clear()
    this.logs.splice(0)
  }

  exportLogs(): string {
    return this.logger.exportLogs()
  }
}
