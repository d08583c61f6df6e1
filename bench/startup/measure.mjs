// Start-up benchmark: the real host against a bare WebKitGTK window, started
// alternately, each until its page says it is ready and has drawn its first frame.
// BENCH_START_TIMEOUT_MS: how long one start may take (default 30 s).
import { readFileSync, readdirSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { startWatched } from '../watched-child.mjs'

const [host, bare, shim, dist, runsText = '10'] = process.argv.slice(2)
const runs = Number(runsText)
const TIMEOUT_MS = Number(process.env.BENCH_START_TIMEOUT_MS ?? 30_000)
const FIRST_FRAME = '[BENCH] first-frame '

/** CPU time of the web process's main thread below `root` (schedstat: less disturbed by other load than wall time). */
function webMainThreadCpuMs(root) {
  const children = new Map()
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue
    try {
      const text = readFileSync(`/proc/${entry}/stat`, 'utf8')
      const close = text.lastIndexOf(')')
      const ppid = Number(text.slice(close + 2).split(' ')[1])
      children.set(ppid, [...(children.get(ppid) ?? []), { pid: Number(entry), comm: text.slice(text.indexOf('(') + 1, close) }])
    } catch {
      // the process ended meanwhile
    }
  }
  const queue = [...(children.get(root) ?? [])]
  for (const proc of queue) {
    if (proc.comm.startsWith('WebKitWebProces'))
      return Number(readFileSync(`/proc/${proc.pid}/task/${proc.pid}/schedstat`, 'utf8').split(' ')[0]) / 1e6
    queue.push(...(children.get(proc.pid) ?? []))
  }
  return NaN
}

/** One start of `command`: the times of its ready and first-frame lines, and the web process's CPU then. */
async function startOnce(command, readyLine) {
  const seen = {}
  const run = startWatched(
    command,
    [],
    {
      env: { ...process.env, LD_PRELOAD: shim, ...(process.env.BENCH_CONFIG_HOME && { XDG_CONFIG_HOME: process.env.BENCH_CONFIG_HOME }) },
      stdio: ['ignore', 'ignore', 'pipe'], // WebKit writes page console lines to stderr
    },
    (line, at) => {
      if (seen.ready === undefined && line.includes(readyLine)) seen.ready = at
      if (seen.firstFrame === undefined && line.includes(FIRST_FRAME)) seen.firstFrame = at
      if (seen.ready !== undefined && seen.firstFrame !== undefined && seen.webMainCpu === undefined) seen.webMainCpu = webMainThreadCpuMs(run.child.pid)
    },
  )
  const missing = () =>
    [seen.ready === undefined && `the ready line "${readyLine}"`, seen.firstFrame === undefined && `the first-frame line "${FIRST_FRAME.trim()}"`]
      .filter(Boolean)
      .join(' and ')
  try {
    await run.until(missing, () => seen.webMainCpu !== undefined, TIMEOUT_MS)
  } finally {
    await run.stop()
  }
  return seen
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  const m = s.length >> 1
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2
}

const hostRuns = []
const bareRuns = []
try {
  for (let i = 0; i < runs; i++) {
    bareRuns.push(await startOnce(bare, '[BENCH] dom-ready'))
    hostRuns.push(await startOnce(host, '[MAIN] App mounted, page ready'))
  }
} catch (e) {
  console.error(`startup bench: run ${hostRuns.length + 1} of ${runs}: ${e.message}`)
  process.exit(1)
}

const assets = join(dist, 'assets')
const mainModule = readdirSync(assets).find((f) => /^index-.*\.js$/.test(f) && statSync(join(assets, f)).size > 100_000)
const mainStyle = readdirSync(assets).find((f) => /^index-.*\.css$/.test(f))
const hostReady = median(hostRuns.map((r) => r.ready))
const bareReady = median(bareRuns.map((r) => r.ready))
console.log(`runs: ${runs}`)
console.log(`host-ready-median-ms: ${hostReady.toFixed(1)}`)
console.log(`bare-ready-median-ms: ${bareReady.toFixed(1)}`)
console.log(`host-first-frame-median-ms: ${median(hostRuns.map((r) => r.firstFrame)).toFixed(1)}`)
console.log(`bare-first-frame-median-ms: ${median(bareRuns.map((r) => r.firstFrame)).toFixed(1)}`)
// A run whose web process was not found (it ended first) has no CPU figure.
const cpu = (rs) => median(rs.map((r) => r.webMainCpu).filter(Number.isFinite))
console.log(`host-web-main-thread-cpu-at-first-frame-median-ms: ${cpu(hostRuns).toFixed(0)}`)
console.log(`bare-web-main-thread-cpu-at-first-frame-median-ms: ${cpu(bareRuns).toFixed(0)}`)
console.log(`main-module-bytes: ${mainModule ? statSync(join(assets, mainModule)).size : 'missing'}`)
console.log(`main-style-bytes: ${mainStyle ? statSync(join(assets, mainStyle)).size : 'missing'}`)
console.log(`ratio: ${(hostReady / bareReady).toFixed(2)}`)
