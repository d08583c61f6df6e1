// The window benchmark's driver (bench/window.sh, through bench/run-ts.sh):
//   run.mjs PROBE BARE SHIM CLICK_WATCH [OPENCV_LINES_FILE]
// Prints opencv_ready_ms and longest_task_ms (from bench/opencv-window.sh when
// its lines are given, else from this driver's own timer chain), the idle CPU
// and page switch figures, and last `ratio:`. BENCH_QUICK=1: one start-up run,
// one round of switches.
import { readFileSync } from 'node:fs'
import { measureIdle } from './idle.mjs'
import { PAGES } from './pages.mjs'
import { measureStartup } from './startup.mjs'

const [probe, bare, shim, clickWatch, opencvLines] = process.argv.slice(2)
const QUICK = process.env.BENCH_QUICK === '1'
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  const m = s.length >> 1
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2
}
const name = (path) => (path === '/' ? 'home' : path.slice(1))
const ENTRIES = 1000

const startup = await measureStartup(probe, bare, shim, clickWatch, QUICK ? 1 : Number(process.env.RUNS ?? 5))
const idle = await measureIdle(probe, { entries: ENTRIES, switchRounds: QUICK ? 1 : 3 })

const given = {}
if (opencvLines) {
  for (const line of readFileSync(opencvLines, 'utf8').split('\n')) {
    const m = /^(opencv_ready_ms|longest_task_ms): (.+)$/.exec(line.trim())
    if (m) given[m[1]] = m[2]
  }
}
const verdict = (value, limit) => `  # goal <= ${limit}: ${Number(value) <= limit ? 'met' : 'MISSED'}`
const longestTask = given.longest_task_ms ?? startup.longestTaskMs.toFixed(0)
if (QUICK) console.log('mode: quick (one start-up run, one round of switches, short idle holds; no goal enforced)')
console.log(`opencv_ready_ms: ${given.opencv_ready_ms ?? startup.opencvReadyMs.toFixed(0)}`)
console.log(`longest_task_ms: ${longestTask}${verdict(longestTask, 200)}`)
if (given.opencv_ready_ms === undefined) console.log('opencv_lines_from: this driver (first frame to cv ready; longest gap of a 10 ms timer chain)')
for (const page of PAGES) console.log(`idle_cpu_percent_${name(page.path)}: ${idle.idle[page.path].toFixed(1)}`)
for (const page of PAGES) console.log(`page_switch_ms_${name(page.path)}: ${idle.switchMs[page.path].toFixed(0)}`)
for (const page of PAGES) console.log(`page_first_open_ms_${name(page.path)}: ${idle.firstSwitch[page.path].toFixed(0)}`)
console.log(`log_entries: ${ENTRIES}`)
const idleWorst = Math.max(...Object.values(idle.idle)).toFixed(1)
console.log(`idle_cpu_percent: ${idleWorst}${verdict(idleWorst, 2)}`)
console.log(`page_switch_ms: ${median(Object.values(idle.switchMs)).toFixed(0)}`)
console.log(`first_click_answered_ms: ${startup.answeredMs.toFixed(0)}`)
console.log(`bare_ready_ms: ${startup.bareReadyMs.toFixed(0)}`)
console.log(`ratio: ${(startup.answeredMs / startup.bareReadyMs).toFixed(2)}`)
