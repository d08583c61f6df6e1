// Page-side script text that logs entries through the application's own
// LogStore (found among the services the app provides), in both engines.

/**
 * Defines `window.__logEntries(entries)`: each `[level, tag, content]` logged in order;
 * and `window.__startUpLogged()`: whether the device manager's start-up has logged its last line.
 */
export const LOG_ENTRIES_SCRIPT = `
  window.__logStore = () => {
    const provides = document.querySelector('#app').__vue_app__._context.provides
    return provides[Object.getOwnPropertySymbols(provides).find((s) => s.description === 'LogStore')]
  }
  window.__logEntries = (entries) => {
    const store = window.__logStore()
    for (const [level, tag, content] of entries) store[level](tag, content)
    return store.getLogs().length
  }
  window.__startUpLogged = () => window.__logStore().getLogs().some((e) => e.content === '数据库初始化流程全部完成')
`

export type LogLine = ['info' | 'warn' | 'error', string, string]

/** `count` entries as a session writes them: mostly short, every fifth wrapping over a few lines, a warn and an error now and then. */
export function sessionLines(count: number, prefix = '行'): LogLine[] {
  return Array.from({ length: count }, (_, i): LogLine => {
    const content = i % 5 === 0 ? `${prefix} ${i} ` + 'npm WARN deprecated package@1.0.0: no longer supported. '.repeat(1 + (i % 4)) : `${prefix} ${i}`
    return [i % 13 === 0 ? 'error' : i % 11 === 0 ? 'warn' : 'info', '项目管理', content]
  })
}
