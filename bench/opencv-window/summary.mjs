// Reads the runs' JSON lines on standard input and prints the figures, each
// the median over the runs: `<prefix>opencv_ready_ms` (OpenCV ready, from the
// first frame), `<prefix>longest_task_ms` (the longest heartbeat gap from
// start until 5 s after ready), and secondary lines. Without a prefix (the real
// window) last `ratio:`, the worse of the two against its goal: longest task
// <= 200 ms, OpenCV ready <= 1.5 s after the first frame.
import { createInterface } from 'node:readline'

const prefix = process.argv[2] ?? ''
const runs = []
for await (const line of createInterface({ input: process.stdin })) if (line.startsWith('{')) runs.push(JSON.parse(line))
const failed = runs.filter((r) => r.marks.ready === undefined)
if (failed.length || runs.length === 0) {
  console.error(`opencv bench: ${failed.length} of ${runs.length} runs never had OpenCV ready: ${JSON.stringify(failed[0] ?? null)}`)
  process.exit(1)
}
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  const m = s.length >> 1
  return s.length % 2 ? s[m] : Math.round((s[m - 1] + s[m]) / 2)
}
const after = (r, from) => r.gaps.filter(([at, ms]) => at + ms > from).reduce((max, [, ms]) => Math.max(max, ms), 0)
const lines = [
  ['runs', runs.length],
  ['opencv_ready_since_start_ms', median(runs.map((r) => r.marks.ready - r.marks.start))],
  ['opencv_compile_ms', median(runs.map((r) => r.marks.wasm_instantiate_done - r.marks.wasm_instantiate_called))],
  ['longest_task_worst_ms', Math.max(...runs.map((r) => r.longest.ms))],
  ['longest_task_after_first_frame_ms', median(runs.map((r) => after(r, r.marks.firstFrame)))],
  ['longest_task_after_wasm_handed_ms', median(runs.map((r) => after(r, r.marks.wasm_instantiate_called ?? r.marks.cvDefined)))],
  ['opencv_ready_ms', median(runs.map((r) => r.marks.ready - r.marks.firstFrame))],
  ['longest_task_ms', median(runs.map((r) => r.longest.ms))],
]
for (const [name, value] of lines) console.log(`${prefix}${name}: ${Number.isFinite(value) ? Math.round(value) : 'n/a'}`)
if (!prefix) {
  const ready = median(runs.map((r) => r.marks.ready - r.marks.firstFrame))
  const longest = median(runs.map((r) => r.longest.ms))
  console.log('goals: longest_task_ms <= 200, opencv_ready_ms <= 1500')
  console.log(`ratio: ${Math.max(longest / 200, ready / 1500).toFixed(2)}`)
}
