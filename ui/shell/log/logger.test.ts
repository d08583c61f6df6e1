import { describe, expect, it, vi } from 'vitest'
import { Logger, formatClock, getColor, type DiagnosticConsole } from './logger'
import { LogStore } from './logStore'

function fakeConsole() {
  return { log: vi.fn(), warn: vi.fn(), error: vi.fn() } satisfies DiagnosticConsole
}

function loggerAt(...times: string[]) {
  const out = fakeConsole()
  const clock = times.map((t) => new Date(`2026-01-01T${t}`))
  let i = 0
  const logger = new Logger({ now: () => clock[Math.min(i++, clock.length - 1)], console: out })
  return { logger, out }
}

describe('formatClock', () => {
  it.each([
    ['00:00:00', '00:00:00'],
    ['09:05:03', '09:05:03'],
    ['13:07:59', '13:07:59'],
    ['23:59:09', '23:59:09'],
  ])('%s', (t, want) => {
    expect(formatClock(new Date(`2026-01-01T${t}`))).toBe(want)
  })
})

describe('Logger', () => {
  it('exports entries oldest first, one line each, without a final line feed', () => {
    const { logger } = loggerAt('09:05:03', '09:05:04')
    expect(logger.exportLogs()).toBe('')
    logger.info('系统', '程序启动')
    logger.warn('设备连接', 'x')
    expect(logger.exportLogs()).toBe('[09:05:03] [INFO] [系统] 程序启动\n[09:05:04] [WARN] [设备连接] x')
  })

  it.each([
    ['info', '#409EFF', 'log'],
    ['warn', '#E6A23C', 'warn'],
    ['error', '#F56C6C', 'error'],
    ['debug', '#909399', null],
    ['INFO', '#909399', null],
    ['constructor', '#909399', null],
  ] as const)('level %s: colour %s, echoed by %s', (level, color, echo) => {
    const { logger, out } = loggerAt('09:05:03')
    const seen = vi.fn()
    logger.setOnLog(seen)
    logger.addLog('系统', '程序启动', level)
    const entry = { time: '09:05:03', tag: '系统', content: '程序启动', level, color }
    expect(logger.getLogs()).toEqual([entry])
    expect(seen).toHaveBeenCalledWith(entry)
    expect(getColor(level)).toBe(color)
    for (const m of ['log', 'warn', 'error'] as const) {
      expect(out[m]).toHaveBeenCalledTimes(m === echo ? 1 : 0)
    }
    if (echo) expect(out[echo]).toHaveBeenCalledWith('[09:05:03] [系统] 程序启动')
    expect(logger.exportLogs()).toBe(`[09:05:03] [${level.toUpperCase()}] [系统] 程序启动`)
  })

  it('keeps the last 1000 entries in the logger and in the store', () => {
    const { logger } = loggerAt('10:00:00')
    const store = new LogStore(logger) // logs "程序启动"
    for (let i = 1; i <= 1000; i++) logger.info('t', String(i))
    expect(logger.logs).toHaveLength(1000)
    expect(logger.logs[0].content).toBe('1')
    expect(store.getLogs()).toHaveLength(1000)
    expect(store.getLogs()[0].content).toBe('1')
    expect(store.getLogs()[999]).toBe(logger.logs[999])
  })

  it('the store cap is its own: entries made before it existed do not count', () => {
    const { logger } = loggerAt('10:00:00')
    for (let i = 0; i < 5; i++) logger.info('早', String(i))
    const store = new LogStore(logger)
    expect(store.getLogs().map((e) => e.content)).toEqual(['程序启动'])
    expect(logger.logs).toHaveLength(6)
  })

  it('getLogs is a copy', () => {
    const { logger } = loggerAt('10:00:00')
    logger.info('a', 'b')
    logger.getLogs().pop()
    expect(logger.logs).toHaveLength(1)
  })
})

describe('LogStore.clear', () => {
  it('empties the panel list in place; the logger keeps only the clear line', () => {
    const { logger } = loggerAt('10:00:00', '10:00:01', '10:00:02', '10:00:03')
    const store = new LogStore(logger)
    const held = store.getLogs()
    store.warn('设备连接', 'x')
    store.clear()
    expect(held).toHaveLength(0)
    expect(store.exportLogs()).toBe('[10:00:02] [INFO] [系统] 日志已清空')
    store.error('截图', '失败')
    expect(held.map((e) => e.content)).toEqual(['失败'])
    expect(store.getLogs()).toBe(held)
  })
})
