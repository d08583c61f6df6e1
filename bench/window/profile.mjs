// Where a page switch spends its time in the real window:
//   node bench/window/profile.mjs PROBE [ENTRIES]
// Fills the log with ENTRIES lines, opens each page once, then visits the four pages
// ROUNDS times by their menu entries. Per page it prints the median of each phase,
// from the menu click: `routed` (the router has resolved and confirmed the route),
// `patched` (the page area's DOM has changed), `frame1` to `frame3` (the first three
// animation frames after that; frame2 is where bench-window's page_switch_ms ends),
// `painted` (the first task after frame3);
// apart from these, `layout` (style and layout of the patched page, forced and timed
// right after the patch) and `observers` (ms in resize-observer callbacks up to
// `painted`, and `observerCalls`, how many ran), `blocked` (the longest time the main
// thread ran no queued task, from `blockedAt`).
// The `reshow_` lines put the page just shown back into the document after taking it
// out, with no script work: what rendering the page alone costs.
// PROFILE_CSS adds a style sheet for the run (to take parts of the pages out).
// The `floor` line is the same click road on a plain button in the same window that
// only shows a block: what a switch costs without any page work.
import { startProbe } from './probe.mjs'
import { PAGES } from './pages.mjs'

const [probeExe, entriesText = '1000'] = process.argv.slice(2)
const ENTRIES = Number(entriesText)
const ROUNDS = Number(process.env.ROUNDS ?? 5)
const name = (path) => (path === '/' ? 'home' : path.slice(1))
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  const m = s.length >> 1
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2
}

const script = `
  // Time spent in resize-observer callbacks, and how many ran, since the last reset.
  const observed = { ms: 0, calls: 0 }
  const NativeObserver = window.ResizeObserver
  window.ResizeObserver = class extends NativeObserver {
    constructor(callback) {
      super((entries, observer) => {
        const t = performance.now()
        try {
          callback(entries, observer)
        } finally {
          observed.ms += performance.now() - t
          observed.calls++
        }
      })
    }
  }
  const report = (data) => window.__TAVRIN_BRIDGE__.invoke('probe_report', data)
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
  const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())))
  const until = async (check, ms = 30000) => {
    const end = performance.now() + ms
    while (!check()) {
      if (performance.now() > end) throw new Error('timed out waiting for ' + check)
      await new Promise((r) => setTimeout(r, 1))
    }
  }
  const pages = ${JSON.stringify(PAGES)}
  const app = () => document.querySelector('#app').__vue_app__
  const service = (name) => {
    const provides = app()._context.provides
    return provides[Object.getOwnPropertySymbols(provides).find((s) => s.description === name)]
  }
  // One click and its phases, each in ms from the click.
  const phases = async (click, done, area) => {
    const marks = {}
    const t0 = performance.now()
    const observer = new MutationObserver(() => {
      if (marks.patched !== undefined) return
      marks.patched = performance.now() - t0
      // Style and layout of what the patch changed, forced here so it is timed apart.
      const t = performance.now()
      document.body.getBoundingClientRect()
      marks.layout = performance.now() - t
    })
    observer.observe(area, { childList: true, subtree: true, attributes: true })
    const router = app().config.globalProperties.$router
    const stop = router.afterEach(() => (marks.routed = performance.now() - t0))
    observed.ms = 0
    observed.calls = 0
    // The longest the main thread went without running a queued task, and when that began.
    const gaps = { longest: 0, at: 0, on: true }
    const ping = new MessageChannel()
    let last = performance.now()
    ping.port1.onmessage = () => {
      const now = performance.now()
      if (now - last > gaps.longest) (gaps.longest = now - last), (gaps.at = last - t0)
      last = now
      if (gaps.on) ping.port2.postMessage(0)
    }
    ping.port2.postMessage(0)
    click()
    await until(done)
    observer.disconnect()
    stop()
    marks.frame1 = (await frame()) - t0
    marks.frame2 = (await frame()) - t0
    marks.frame3 = (await frame()) - t0
    await new Promise((r) => setTimeout(r, 0))
    marks.painted = performance.now() - t0
    gaps.on = false
    ping.port1.close()
    marks.blocked = gaps.longest
    marks.blockedAt = gaps.at
    marks.observers = observed.ms
    marks.observerCalls = observed.calls
    return marks
  }
  const menu = (page) => [...document.querySelectorAll('.el-menu-item')].find((e) => e.textContent.trim() === page.menu)
  const visit = (page) =>
    phases(() => menu(page).click(), () => location.pathname === page.path && document.querySelector(page.marker), document.querySelector('.page-area'))
  // The floor: a button over the window that only turns a block black.
  const floorButton = Object.assign(document.createElement('button'), { textContent: 'floor' })
  const floorBlock = document.createElement('div')
  floorButton.style.cssText = 'position:fixed;right:0;bottom:0;z-index:99999'
  floorBlock.style.cssText = 'position:fixed;right:0;bottom:30px;width:200px;height:200px;z-index:99999;background:#fff'
  floorButton.onclick = () => (floorBlock.style.background = floorBlock.style.background === 'black' ? '#fff' : 'black')
  const floor = () => phases(() => floorButton.click(), () => true, floorBlock)
  // The page shown again without any script work: the shown page taken out of the
  // document and put back, as the kept page is; what rendering it alone costs.
  const reshow = async () => {
    const area = document.querySelector('.page-area > .page-shown')
    const page = area.firstElementChild
    const parked = document.createElement('div')
    parked.append(page)
    await frame()
    await frame()
    return phases(() => area.append(page), () => true, area)
  }
  window.addEventListener('DOMContentLoaded', async () => {
    try {
      await until(() => window.PAGE_LOADED)
      document.body.append(floorButton, floorBlock)
      // PROFILE_CSS: a style sheet added for the run, to take parts of the pages out.
      const css = ${JSON.stringify(process.env.PROFILE_CSS ?? '')}
      if (css) document.head.appendChild(Object.assign(document.createElement('style'), { textContent: css }))
      const cvEnd = performance.now() + 60000
      while (!(window.cv && typeof window.cv.Mat === 'function') && performance.now() < cvEnd) await sleep(100)
      const log = service('LogStore')
      for (let i = 0; log.getLogs().length < ${ENTRIES} && i < ${ENTRIES} * 2; i++) {
        const text = i % 5 === 0 ? '命令输出 ' + i + ' ' + 'npm WARN deprecated package@1.0.0: '.repeat(1 + (i % 4)) : '第 ' + i + ' 行'
        if (i % 11 === 0) log.warn('项目管理', text)
        else if (i % 13 === 0) log.error('截图', text)
        else log.info('项目管理', text)
      }
      await sleep(5000)
      const first = {}
      for (const page of pages) {
        first[page.path] = await visit(page)
        await sleep(1500)
      }
      const visits = []
      const floors = []
      const reshows = []
      for (let round = 0; round < ${ROUNDS}; round++) {
        for (const page of pages) {
          visits.push({ path: page.path, ...(await visit(page)) })
          await sleep(300)
          reshows.push({ path: page.path, ...(await reshow()) })
          await sleep(300)
          floors.push(await floor())
          await sleep(300)
        }
      }
      await report({ first, visits, floors, reshows, rows: document.querySelectorAll('.log-entry').length })
    } catch (e) {
      await report({ error: String((e && e.stack) || e) })
    }
  })
`

const probe = startProbe(probeExe, script)
try {
  const r = await probe.report('visits', 300_000)
  const fields = ['routed', 'patched', 'layout', 'frame1', 'frame2', 'frame3', 'painted', 'blocked', 'blockedAt', 'observers', 'observerCalls']
  const line = (prefix, marks) =>
    console.log(`${prefix}: ${fields.map((f) => `${f} ${marks[f] === undefined ? '-' : marks[f].toFixed(0)}`).join(', ')}`)
  const medianOf = (list) => Object.fromEntries(fields.map((f) => [f, list.some((m) => m[f] !== undefined) ? median(list.filter((m) => m[f] !== undefined).map((m) => m[f])) : undefined]))
  console.log(`log_entries: ${ENTRIES}, rows_in_dom: ${r.rows}, rounds: ${ROUNDS}`)
  for (const page of PAGES) line(`first_${name(page.path)}`, r.first[page.path])
  for (const page of PAGES) line(`switch_${name(page.path)}`, medianOf(r.visits.filter((v) => v.path === page.path)))
  for (const page of PAGES) line(`reshow_${name(page.path)}`, medianOf(r.reshows.filter((v) => v.path === page.path)))
  line('floor', medianOf(r.floors))
} finally {
  await probe.stop()
}
