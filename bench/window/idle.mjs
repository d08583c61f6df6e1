// Idle CPU and page switches in the real window:
//   node bench/window/idle.mjs PROBE [ENTRIES]
// Prints per page `idle_cpu_percent_<page>` (the web process, 10 s without
// input) and `page_switch_ms_<page>`, then the worst and the median.
import { startProbe, webProcess, cpuMs } from './probe.mjs'
import { pagesScript, PAGES } from './pages.mjs'

const [probeExe, entriesText = '1000'] = process.argv.slice(2)
const HOLD_MS = Number(process.env.BENCH_HOLD_MS ?? 10_000)
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  const m = s.length >> 1
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2
}

export async function measureIdle(probeExe, { entries = 1000, css = process.env.BENCH_CSS ?? '', only = process.env.BENCH_PAGES, switchRounds = 3 } = {}) {
  const pages = only ? PAGES.filter((p) => only.split(',').includes(p.path)) : PAGES
  const probe = startProbe(probeExe, pagesScript({ pages, entries, holdMs: HOLD_MS + 500, settleMs: Number(process.env.BENCH_SETTLE_MS ?? 1500), css, js: process.env.BENCH_JS ?? '', switchRounds: only ? 0 : switchRounds }))
  try {
    await probe.next('loaded')
    const web = webProcess(probe.child.pid)
    const idle = {}
    const host = {}
    const firstSwitch = {}
    for (let i = 0; i < pages.length; i++) {
      const r = await probe.report('idle', 120_000)
      if (r.error) throw new Error(r.error)
      const w0 = cpuMs(web)
      const h0 = cpuMs(probe.child.pid)
      const t0 = performance.now()
      await new Promise((r) => setTimeout(r, HOLD_MS))
      const elapsed = performance.now() - t0
      idle[r.idle] = ((cpuMs(web) - w0) / elapsed) * 100
      host[r.idle] = ((cpuMs(probe.child.pid) - h0) / elapsed) * 100
      firstSwitch[r.idle] = r.switchMs
      if (r.entries !== entries) console.error(`bench-window: ${r.idle} held ${r.entries} entries, not ${entries}`)
    }
    const done = await probe.report('done', 120_000)
    if (done.error) throw new Error(done.error)
    const switchMs = {}
    for (const page of pages) switchMs[page.path] = median(done.switches.filter((s) => s.path === page.path).map((s) => s.ms))
    return { idle, host, firstSwitch, switchMs }
  } finally {
    await probe.stop()
  }
}

// Run as a script itself (not bundled into bench/window/run.mjs, where the URL would match too).
if (import.meta.url === `file://${process.argv[1]}` && process.argv[1].endsWith('/window/idle.mjs')) {
  const m = await measureIdle(probeExe, { entries: Number(entriesText) })
  const name = (path) => (path === '/' ? 'home' : path.slice(1))
  const measured = PAGES.filter((p) => p.path in m.idle)
  for (const page of measured) {
    console.log(`idle_cpu_percent_${name(page.path)}: ${m.idle[page.path].toFixed(1)}`)
    console.log(`idle_host_cpu_percent_${name(page.path)}: ${m.host[page.path].toFixed(1)}`)
  }
  for (const page of measured) console.log(`page_switch_first_ms_${name(page.path)}: ${m.firstSwitch[page.path].toFixed(0)}`)
  for (const page of measured) console.log(`page_switch_ms_${name(page.path)}: ${m.switchMs[page.path].toFixed(0)}`)
  console.log(`idle_cpu_percent: ${Math.max(...Object.values(m.idle)).toFixed(1)}`)
  console.log(`page_switch_ms: ${median(Object.values(m.switchMs)).toFixed(0)}`)
}
