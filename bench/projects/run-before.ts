// make bench-projects: a 20,000-line build streamed through the project page's road
// against the same command spawned through the bare bridge, in one run.
import { cpSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { launchChromium } from '../../tests/e2e/support/browser.ts'
import { openAppPage } from '../../tests/e2e/support/appPage.ts'
import { startTestFront } from '../../tests/e2e/support/testfront.ts'

const ROOT = process.env.TAVRIN_ROOT ?? process.cwd()
const RUNS = Number(process.env.RUNS ?? 1)
const work = mkdtempSync(join(tmpdir(), 'tavrin-bench-projects-'))
const project = join(work, 'project')
cpSync(join(ROOT, 'bench/projects/fixture'), project, { recursive: true })

const { build } = await import('vite')
const dist = join(work, 'page')
await build({
  configFile: join(ROOT, 'vite.config.ts'),
  root: join(ROOT, 'bench/projects/page'),
  logLevel: 'warn',
  build: { outDir: dist, emptyOutDir: true },
})

const front = await startTestFront({
  configHome: join(work, 'config'),
  env: { BENCH_BUILD_LINES: process.env.BENCH_BUILD_LINES ?? '20000', HOME: join(work, 'home'), npm_config_update_notifier: 'false', npm_config_cache: join(work, 'npm-cache') },
})
const browser = await launchChromium()
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
try {
  const { page } = await openAppPage(browser, front, { dist })
  page.on('pageerror', (e) => console.error('page error:', e.message))
  const runs = { page: [] as number[], bare: [] as number[], pageLongest: [] as number[], bareLongest: [] as number[] }
  let shown = 0
  let events = 0
  for (let i = 0; i < RUNS; i++) {
    const b = (await page.evaluate((dir) => (window as any).projectsBench.bare(dir), project)) as any
    const p = (await page.evaluate((dir) => (window as any).projectsBench.page(dir), project)) as any
    if (b.code !== 0 || p.code !== 0) throw new Error(`build failed: bare ${b.code}, page ${p.code}`)
    runs.bare.push(b.ms)
    runs.page.push(p.ms)
    runs.bareLongest.push(b.longest)
    runs.pageLongest.push(p.longest)
    shown = p.shown
    events = b.events
  }
  const pageMs = median(runs.page)
  const bareMs = median(runs.bare)
  console.log(`runs: ${RUNS}`)
  console.log(`build_lines: ${process.env.BENCH_BUILD_LINES ?? 20000}`)
  console.log(`bare_events: ${events}`)
  console.log(`bare_ms: ${bareMs.toFixed(1)}`)
  console.log(`page_ms: ${pageMs.toFixed(1)}`)
  console.log(`page_log_entries_shown: ${shown}`)
  console.log(`bare_longest_task_ms: ${Math.max(...runs.bareLongest).toFixed(1)}`)
  console.log(`page_longest_task_ms: ${Math.max(...runs.pageLongest).toFixed(1)}`)
  console.log(`ratio: ${(pageMs / bareMs).toFixed(2)}`)
} finally {
  await browser.close()
  await front.stop()
  rmSync(work, { recursive: true, force: true })
}
