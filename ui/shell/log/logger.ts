export type LogLevel = 'info' | 'warn' | 'error'

export interface LogEntry {
  /** Local time of day, "HH:MM:SS" on a 24-hour clock. */
  time: string
  tag: string
  content: string
  /** "info", "warn" or "error"; any other text is kept but not echoed. */
  level: string
  color: string
}

const LEVEL_COLORS: Record<string, string> = {
  info: '#409EFF',
  warn: '#E6A23C',
  error: '#F56C6C',
}

export function getColor(level: string): string {
  return Object.hasOwn(LEVEL_COLORS, level) ? LEVEL_COLORS[level] : '#909399'
}

const pad2 = (n: number) => String(n).padStart(2, '0')

/** Built from the clock's fields, so the locale can never change the form. */
export function formatClock(date: Date): string {
  return `${pad2(date.getHours())}:${pad2(date.getMinutes())}:${pad2(date.getSeconds())}`
}

export type DiagnosticConsole = Pick<Console, 'log' | 'warn' | 'error'>

export interface LoggerRuntime {
  now(): Date
  console: DiagnosticConsole
}

const defaultRuntime: LoggerRuntime = { now: () => new Date(), console }

/** The tool's log: the last `maxLogs` entries, echoed to the diagnostic console and passed to one listener. */
export class Logger {
  logs: LogEntry[] = []
  readonly maxLogs = 1000
  private onLogCallback: ((entry: LogEntry) => void) | null = null

  constructor(private readonly runtime: LoggerRuntime = defaultRuntime) {}

  info(tag: string, content: string): void {
    this.addLog(tag, content, 'info')
  }

  warn(tag: string, content: string): void {
    this.addLog(tag, content, 'warn')
  }

  error(tag: string, content: string): void {
    this.addLog(tag, content, 'error')
  }

  addLog(tag: string, content: string, level: string): void {
    const entry: LogEntry = { time: this.formatTime(), tag, content, level, color: getColor(level) }
    this.logs.push(entry)
    if (this.logs.length > this.maxLogs) this.logs.shift()
    const line = `[${entry.time}] [${tag}] ${content}`
    if (level === 'info') this.runtime.console.log(line)
    else if (level === 'warn') this.runtime.console.warn(line)
    else if (level === 'error') this.runtime.console.error(line)
    this.onLogCallback?.(entry)
  }

  setOnLog(action: (entry: LogEntry) => void): void {
    this.onLogCallback = action
  }

  getLogs(): LogEntry[] {
    return [...this.logs]
  }

  clear(): void {
    this.logs = []
    this.info('系统', '日志已清空')
  }

  exportLogs(): string {
    return this.logs.map((e) => `[${e.time}] [${e.level.toUpperCase()}] [${e.tag}] ${e.content}`).join('\n')
  }

  formatTime(): string {
    return formatClock(this.runtime.now())
  }

  getColor(level: string): string {
    return getColor(level)
  }
}
