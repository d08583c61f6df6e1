// make bench-node: node trees made by the simulator, fetched through the SDK into the
// node page, against a bare WebSocket fetch of the same reply in the same page: first
// in headless Chromium (the chromium_ lines), then in the real window (the headline).
import { writeFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { launchChromium } from '../../tests/e2e/support/browser.ts'
import { PhoneSim } from '../../tests/e2e/support/phone-sim.ts'
import { servePage } from '../../tests/e2e/sdk-page-server.ts'
import { repoRoot } from '../../tests/e2e/sdk-phone.ts'
import { chromiumCalls, openWindowPage } from '../probe-page.ts'
import { sized } from '../quick.mjs'

const RUNS = Number(process.env.RUNS ?? sized(9, 1))
const WARMUP = sized(2, 0)
const SCREEN: [number, number] = [1080, 2400]

const allTrees = [
  { name: 'wide_1k', generate: { shape: 'wide', nodes: 1000, branching: 8 } },
  { name: 'wide_5k', generate: { shape: 'wide', nodes: 5000, branching: 8 } },
  { name: 'wide_20k', generate: { shape: 'wide', nodes: 20000, branching: 8 } },
  { name: 'fullscreen_20k', generate: { shape: 'fullscreen', nodes: 20000, branching: 8 } },
]
// The tree the ratio is taken on; quick mode has only the smallest.
const trees = sized(allTrees, allTrees.slice(0, 1))
const RATIO_TREE = sized('wide_20k', 'wide_1k')

const ms = (v: number) => v.toFixed(1)
const rssMb = (pid: number, field: 'VmHWM' | 'VmRSS') => {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith(field + ':'))
  return (Number(line?.split(/\s+/)[1] ?? 0) / 1024).toFixed(1)
}

// The simulator itself: a 100,000-level chain from a file, loaded by the control command.
async function simulatorLoad() {
  const dir = mkdtempSync(join(tmpdir(), 'tavrin-bench-node-'))
  try {
    const depth = sized(100_000, 1000)
    const file = join(dir, 'chain.json')
    const node = (i: number) =>
      `{"className":"android.widget.FrameLayout","text":"第${i}项","resourceId":"com.tavrin.demo:id/v${i}","contentDescription":"",` +
      `"boundsInScreen":[0,0,1080,2400],"isClickable":false,"isEnabled":true,"isCheckable":false,"isChecked":false,` +
      `"isEditable":false,"isFocusable":false,"isFocused":false,"isLongClickable":false,"isPassword":false,` +
      `"isScrollable":false,"isVisibleToUser":true,"depth":${i},"childCount":1,"children":[`
    writeFileSync(file, Array.from({ length: depth }, (_, i) => node(i)).join('') + ']}'.repeat(depth))
    const sim = await PhoneSim.start({ address: '127.0.0.66', behaviours: ['node_tree'] })
    try {
      const t0 = performance.now()
      await sim.command({ cmd: 'nodes', nodesFile: file }, 60_000)
      console.log(`sim_chain_${depth / 1000}k_load_ms: ${ms(performance.now() - t0)}`)
      console.log(`sim_chain_${depth / 1000}k_peak_rss_mb: ${rssMb(sim.pid, 'VmHWM')}`)
    } finally {
      await sim.stop()
    }
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
}

await simulatorLoad()

const sim = await PhoneSim.start({
  address: '127.0.0.65',
  behaviours: [['phone', { login: { auto: false }, device_info: { screenWidth: SCREEN[0], screenHeight: SCREEN[1] } }]],
})
type Call = <T = unknown>(name: string, ...args: unknown[]) => Promise<T>

// One road: connect the page, then each tree's timings; answers the 20k ratio.
async function measure(call: Call, prefix: string): Promise<number> {
  let ratio = NaN
  await call('connect', `ws://${sim.address}:${sim.port}`)
  for (const tree of trees) {
    await sim.command({ cmd: 'nodes', generate: { ...tree.generate, screenWidth: SCREEN[0], screenHeight: SCREEN[1] } }, 60_000)
    // A click at 30 % / 40 % of the picture lands on a small node of a wide tree.
    const r = await call<Record<string, number>>('run', RUNS, WARMUP, SCREEN, [0.3, 0.4])
    const p = prefix + tree.name
    console.log(`${p}_nodes: ${r.nodes}`)
    console.log(`${p}_sdk_fetch_ms: ${ms(r.fetch)}`)
    console.log(`${p}_sdk_fetch_quiet_console_ms: ${ms(r.quiet)}`)
    console.log(`${p}_convert_ms: ${ms(r.convert)}`)
    console.log(`${p}_view_ms: ${ms(r.view)}`)
    console.log(`${p}_bare_fetch_parse_ms: ${ms(r.bare)}`)
    console.log(`${p}_hit_search_ms: ${ms(r.search)}`)
    console.log(`${p}_hit_test_logged_ms: ${ms(r.hit)}`)
    console.log(`${p}_click_to_selected_ms: ${ms(r.click)}`)
    if (tree.name === RATIO_TREE) {
      ratio = (r.fetch + r.convert + r.view) / r.bare
      console.log(`${prefix}ratio_quiet_console: ${((r.quiet + r.convert + r.view) / r.bare).toFixed(3)}`)
    }
  }
  return ratio
}

const server = await servePage(join(repoRoot, 'bench/app-page/'), join(repoRoot, 'build/bench/node-page/'), {
  '@bench-page': join(repoRoot, 'bench/node/page'),
})
let ratio = NaN
try {
  console.log(`runs: ${RUNS}`)
  // Chromium under Playwright: the debugger's console domain makes every console line dear.
  const browser = await launchChromium()
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 720 } })
    page.on('pageerror', (e) => console.error('page error:', e.message))
    await page.goto(server.url)
    await page.waitForFunction(() => (window as any).nodeBench !== undefined)
    const chromium = await measure(chromiumCalls(page, 'nodeBench'), 'chromium_')
    console.log(`chromium_ratio: ${chromium.toFixed(3)}`)
  } finally {
    await browser.close()
  }
  // The real window, where users run the page.
  const window = await openWindowPage({ dir: join(repoRoot, 'build/bench/node-page/'), global: 'nodeBench' })
  try {
    ratio = await measure(window.call, '')
  } finally {
    await window.close()
  }
  console.log(`sim_serving_rss_mb: ${rssMb(sim.pid, 'VmRSS')}`)
} finally {
  await sim.stop()
  await server.close()
}
console.log(`ratio: ${ratio.toFixed(3)}`)
