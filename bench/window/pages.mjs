// The page side of the idle and page-switch measurements: fills the log, then
// visits each page by its menu entry, says how long the switch took, and stays
// still for `holdMs` while the driver reads the web process's CPU time.
export const PAGES = [
  { path: '/image', menu: '图色', marker: '.main-canvas' },
  { path: '/node', menu: '节点', marker: '.node-tool' },
  { path: '/project', menu: '项目', marker: '.project-tool' },
  { path: '/', menu: '连接', marker: '.home-container' },
]

export function pagesScript({ pages = PAGES, entries = 1000, holdMs = 10_500, settleMs = 1500, switchRounds = 3, warmUpMs = 5000, css = '', js = '' }) {
  return `
  const report = (data) => window.__TAVRIN_BRIDGE__.invoke('probe_report', data)
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()))
  const until = async (check, ms = 30000) => {
    const end = performance.now() + ms
    while (!check()) {
      if (performance.now() > end) throw new Error('timed out waiting')
      await frame()
    }
  }
  const pages = ${JSON.stringify(pages)}
  const service = (name) => {
    const provides = document.querySelector('#app').__vue_app__._context.provides
    return provides[Object.getOwnPropertySymbols(provides).find((s) => s.description === name)]
  }
  // Click to the first frame drawn with the new page in place.
  const visit = async (page) => {
    const entry = [...document.querySelectorAll('.el-menu-item')].find((e) => e.textContent.trim() === page.menu)
    const t0 = performance.now()
    entry.click()
    await until(() => location.pathname === page.path && document.querySelector(page.marker))
    await frame()
    await frame()
    return performance.now() - t0
  }
  window.addEventListener('DOMContentLoaded', async () => {
    try {
      ${css ? `document.head.appendChild(Object.assign(document.createElement('style'), { textContent: ${JSON.stringify(css)} }))` : ''}
      await until(() => window.PAGE_LOADED)
      // OpenCV's script comes after the first frame; its load is no idle time.
      const cvEnd = performance.now() + 60000
      while (!(window.cv && typeof window.cv.Mat === 'function') && performance.now() < cvEnd) await sleep(100)
      const log = service('LogStore')
      // Lines of the lengths a session writes: short ones, and some that wrap in the panel.
      for (let i = 0; log.getLogs().length < ${entries} && i < ${entries} * 2; i++) {
        const text = i % 5 === 0 ? '命令输出 ' + i + ' ' + 'npm WARN deprecated package@1.0.0: '.repeat(1 + (i % 4)) : '第 ' + i + ' 行'
        if (i % 11 === 0) log.warn('项目管理', text)
        else if (i % 13 === 0) log.error('截图', text)
        else log.info('项目管理', text)
      }
      // The heap gives back what start-up and OpenCV's load left over for a few seconds:
      // start-up work, not idle.
      await sleep(${warmUpMs})
      for (const page of pages) {
        const switchMs = await visit(page)
        await sleep(${settleMs})
        ${js}
        await report({ idle: page.path, switchMs, entries: log.getLogs().length, rows: document.querySelectorAll('.log-entry').length })
        await sleep(${holdMs})
      }
      const switches = []
      for (let round = 0; round < ${switchRounds}; round++) {
        for (const page of pages) {
          switches.push({ path: page.path, ms: await visit(page) })
          await sleep(300)
        }
      }
      await report({ done: true, switches })
    } catch (e) {
      await report({ error: String((e && e.stack) || e) })
    }
  })
`
}
