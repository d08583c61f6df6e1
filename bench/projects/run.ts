// make bench-projects: a 20,000-line build streamed through the project page's road
// against the same command spawned through the bare bridge, in one page: first in
// Chromium through the test front (the chromium_ lines), then in the real window.
import { cpSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { launchChromium } from '../../tests/e2e/support/browser.ts'
import { openAppPage } from '../../tests/e2e/support/appPage.ts'
import { startTestFront } from '../../tests/e2e/support/testfront.ts'
import { chromiumCalls, openWindowPage } from '../probe-page.ts'
import { sized } from '../quick.mjs'

const ROOT = process.env.TAVRIN_ROOT ?? process.cwd()
const RUNS = Number(process.env.RUNS ?? 1)
const LINES = process.env.BENCH_BUILD_LINES ?? sized('20000', '500')
const work = mkdtempSync(join(tmpdir(), 'tavrin-bench-projects-'))
const project = join(work, 'project')
cpSync(join(ROOT, 'bench/projects/fixture'), project, { recursive: true })

const { build } = await import('vite')
const dist = join(work, 'page')
await build({
  configFile: join(ROOT, 'vite.config.ts'),
  root: join(ROOT, 'bench/app-page'),
  resolve: { alias: { '@bench-page': join(ROOT, 'bench/projects/page') } },
  logLevel: 'warn',
  build: { outDir: dist, emptyOutDir: true },
})

// The variables of the host and of the build it spawns.
const env = { BENCH_BUILD_LINES: LINES, HOME: join(work, 'home'), npm_config_update_notifier: 'false', npm_config_cache: join(work, 'npm-cache') }
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
type Call = <T = unknown>(name: string, ...args: unknown[]) => Promise<T>
interface Run {
  ms: number
  code: number | null
  longest: number
  longestGap: number
  shown?: number
  events?: number
}

// One road, RUNS times the bare spawn then the page's; prints its lines, answers page / bare.
async function measure(call: Call, prefix: string): Promise<number> {
  const runs = { page: [] as number[], bare: [] as number[], pageLongest: [] as number[], bareLongest: [] as number[], pageGap: [] as number[], bareGap: [] as number[] }
  let shown = 0
  let events = 0
  for (let i = 0; i < RUNS; i++) {
    const b = await call<Run>('bare', project)
    const p = await call<Run>('page', project)
    if (b.code !== 0 || p.code !== 0) throw new Error(`build failed: bare ${b.code}, page ${p.code}`)
    runs.bare.push(b.ms)
    runs.page.push(p.ms)
    runs.bareLongest.push(b.longest)
    runs.pageLongest.push(p.longest)
    runs.bareGap.push(b.longestGap)
    runs.pageGap.push(p.longestGap)
    shown = p.shown!
    events = b.events!
  }
  const pageMs = median(runs.page)
  const bareMs = median(runs.bare)
  console.log(`${prefix}bare_events: ${events}`)
  console.log(`${prefix}bare_ms: ${bareMs.toFixed(1)}`)
  console.log(`${prefix}page_ms: ${pageMs.toFixed(1)}`)
  console.log(`${prefix}page_log_entries_shown: ${shown}`)
  // WebKitGTK reports no long tasks; there the frame gaps stand alone.
  if (runs.pageLongest[0] >= 0) {
    console.log(`${prefix}bare_longest_task_ms: ${Math.max(...runs.bareLongest).toFixed(1)}`)
    console.log(`${prefix}page_longest_task_ms: ${Math.max(...runs.pageLongest).toFixed(1)}`)
  }
  console.log(`${prefix}bare_longest_frame_gap_ms: ${Math.max(...runs.bareGap).toFixed(1)}`)
  console.log(`${prefix}page_longest_frame_gap_ms: ${Math.max(...runs.pageGap).toFixed(1)}`)
  return pageMs / bareMs
}

let ratio = NaN
try {
  console.log(`runs: ${RUNS}`)
  console.log(`build_lines: ${LINES}`)
  const front = await startTestFront({ configHome: join(work, 'front-config'), env })
  const browser = await launchChromium()
  try {
    const { page } = await openAppPage(browser, front, { dist })
    page.on('pageerror', (e) => console.error('page error:', e.message))
    console.log(`chromium_ratio: ${(await measure(chromiumCalls(page, 'projectsBench'), 'chromium_')).toFixed(2)}`)
  } finally {
    await browser.close()
    await front.stop()
  }
  // Until spawned output stops freezing the window on long builds, a stuck build ends the run.
  const window = await openWindowPage({ dir: dist, global: 'projectsBench', env, configHome: join(work, 'window-config'), callMs: 300_000 })
  try {
    ratio = await measure(window.call, '')
  } finally {
    await window.close()
  }
} finally {
  rmSync(work, { recursive: true, force: true })
}
console.log(`ratio: ${ratio.toFixed(2)}`)
