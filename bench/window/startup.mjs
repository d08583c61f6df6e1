// Start-up as the user meets it, in the real window: from process start until
// the page first answers a real click (XTest, through click-watch) with OpenCV
// ready, against a bare WebKitGTK window's ready time (bench/startup's window
// and console shim: its page's DOMContentLoaded). Also, when asked, the
// time from the first frame to OpenCV ready and the longest main-thread task
// (the longest gap in a 10 ms timer chain) until 5 s after OpenCV is ready.
import { ClickWatch } from '../latency/clickWatch.ts'
import { startWatched } from '../watched-child.mjs'
import { startProbe } from './probe.mjs'

const TIMEOUT_MS = 60_000
// An empty spot of the device page, below its table.
const CLICK_AT = { x: 1100, y: 650 }

const answerScript = `
  const report = (data) => window.__TAVRIN_BRIDGE__.invoke('probe_report', data)
  const cvReady = () => !!window.cv && typeof window.cv.Mat === 'function'
  let answered = false
  window.addEventListener('click', () => {
    if (answered || !window.PAGE_LOADED || !cvReady()) return
    answered = true
    report({ answered: performance.now() })
  }, true)
  // Task lengths from a 10 ms timer chain: a gap beyond 10 ms is work the page did meanwhile.
  let last = performance.now()
  let longest = 0
  let readyAt = null
  let firstFrame = null
  addEventListener('DOMContentLoaded', () => requestAnimationFrame(() => requestAnimationFrame(() => (firstFrame = performance.now()))))
  const tick = () => {
    const now = performance.now()
    longest = Math.max(longest, now - last - 10)
    last = now
    if (readyAt === null && cvReady()) readyAt = now
    if (readyAt !== null && now - readyAt > 5000) return report({ tasks: { longest, readyAt, firstFrame } })
    setTimeout(tick, 10)
  }
  setTimeout(tick, 10)
`

/** Clicks every 50 ms at the spot until stopped; `failed` rejects when a click fails. */
function clicker(watch) {
  let on = true
  const clicking = (async () => {
    while (on) {
      await watch.tap(CLICK_AT.x, CLICK_AT.y)
      await new Promise((r) => setTimeout(r, 50))
    }
  })()
  const failed = clicking.then(
    () => new Promise(() => {}),
    (e) => Promise.reject(new Error(`the start-up clicks: ${e.message}`)),
  )
  failed.catch(() => {})
  return { failed, stop: () => ((on = false), clicking.catch(() => {})) }
}

async function hostOnce(probeExe, watch) {
  const probe = startProbe(probeExe, answerScript)
  const clicks = clicker(watch)
  try {
    const answered = await Promise.race([probe.report('answered', TIMEOUT_MS), clicks.failed])
    await clicks.stop()
    const tasks = await probe.report('tasks', TIMEOUT_MS)
    return { answeredMs: answered.at, ...tasks.tasks }
  } finally {
    await clicks.stop()
    await probe.stop()
  }
}

async function bareOnce(bare, shim) {
  let ready
  const run = startWatched(bare, [], { env: { ...process.env, LD_PRELOAD: shim }, stdio: ['ignore', 'ignore', 'pipe'] }, (line, at) => {
    if (ready === undefined && line.includes('[BENCH] dom-ready')) ready = at
  })
  try {
    await run.until(() => 'the line "[BENCH] dom-ready"', () => ready !== undefined, TIMEOUT_MS)
  } finally {
    await run.stop()
  }
  return ready
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  const m = s.length >> 1
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2
}

/** Alternate runs of the bare window and the host; medians. `clickWatch` is bench/click-watch. */
export async function measureStartup(probeExe, bare, shim, clickWatch, runs = 5) {
  const host = []
  const bareReady = []
  const watch = new ClickWatch(clickWatch)
  try {
    for (let i = 0; i < runs; i++) {
      bareReady.push(await bareOnce(bare, shim))
      host.push(await hostOnce(probeExe, watch))
    }
  } finally {
    watch.stop()
  }
  return {
    answeredMs: median(host.map((h) => h.answeredMs)),
    bareReadyMs: median(bareReady),
    opencvReadyMs: median(host.map((h) => h.readyAt - h.firstFrame)),
    longestTaskMs: Math.max(...host.map((h) => h.longest)),
  }
}
