// make bench-devices: the device manager, 16 simulated phones on their own loopback
// addresses; in Chromium through the loopback test front (the chromium_ lines), then in
// the real window. Prints `name: value` lines; the last is the real window's
// `ratio: R` = manager connect median / bare connect median.
import { mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { build } from 'vite'
import { launchChromium } from '../../tests/e2e/support/browser.ts'
import { PhoneSim } from '../../tests/e2e/support/phone-sim.ts'
import { startTestFront } from '../../tests/e2e/support/testfront.ts'
import { serveUiBuild } from '../../tests/e2e/support/uiTestBuild.ts'
import { chromiumCalls, openWindowPage } from '../probe-page.ts'
import { sized } from '../quick.mjs'

const ROOT = process.env.TAVRIN_ROOT ?? process.cwd()
const PHONES = sized(16, 2)
const ROUNDS = sized(30, 1)
const WARMUP = sized(4, 0)

const outDir = mkdtempSync(join(tmpdir(), 'tavrin-bench-devices-'))
await build({
  root: join(ROOT, 'bench/devices/page'),
  configFile: false,
  logLevel: 'warn',
  resolve: {
    alias: { '@link': join(ROOT, 'link'), '@sdk': join(ROOT, 'sdk'), '@ui': join(ROOT, 'ui') },
  },
  build: { outDir, emptyOutDir: true },
})

const sims = await Promise.all(
  Array.from({ length: PHONES }, (_, i) => PhoneSim.start({ address: `127.0.0.${120 + i}`, behaviours: [['phone', {}]] })),
)
const targets = sims.map((s) => ({ ip: s.address, port: s.port }))
type Call = <T = unknown>(name: string, ...args: unknown[]) => Promise<T>

// One road's figures; answers manager connect median / bare connect median.
async function measure(run: Call, prefix: string): Promise<number> {
  const { manager, bare } = await run<{ manager: number; bare: number }>('connectRounds', targets, ROUNDS, WARMUP)
  const managerAll = await run<number>('managerAtOnce', targets)
  const bareAll = await run<number>('bareAtOnce', targets)
  const save = await run<number>('save40')
  const insert = await run<number>('insert40')
  const restore = await run<number>('restore500')
  console.log(`${prefix}manager_connect_median_ms: ${manager.toFixed(2)}`)
  console.log(`${prefix}bare_connect_median_ms: ${bare.toFixed(2)}`)
  console.log(`${prefix}manager_${PHONES}_at_once_ms: ${managerAll.toFixed(1)}`)
  console.log(`${prefix}bare_${PHONES}_at_once_ms: ${bareAll.toFixed(1)}`)
  console.log(`${prefix}save_40_devices_ms: ${save.toFixed(1)}`)
  console.log(`${prefix}single_insert_40_rows_ms: ${insert.toFixed(1)}`)
  console.log(`${prefix}save_over_insert: ${(save / insert).toFixed(2)}`)
  console.log(`${prefix}restore_500_rows_ms: ${restore.toFixed(1)}`)
  return manager / bare
}

let ratio = NaN
try {
  console.log(`phones: ${PHONES}`)
  console.log(`rounds: ${ROUNDS}`)
  const front = await startTestFront()
  const browser = await launchChromium()
  try {
    const context = await browser.newContext({ permissions: ['local-network-access'] })
    await serveUiBuild(context, front.url, outDir, (url) => url.pathname.startsWith('/__'), front.headers)
    const page = await context.newPage()
    page.on('console', (m) => m.type() === 'error' && console.error('page:', m.text()))
    for (const script of front.scripts.init) await page.addInitScript({ content: script })
    await page.goto(front.url + '/')
    await page.waitForFunction(() => 'bench' in window)
    console.log(`chromium_ratio: ${(await measure(chromiumCalls(page, 'bench'), 'chromium_')).toFixed(3)}`)
  } finally {
    await browser.close()
    await front.stop()
  }
  const window = await openWindowPage({ dir: outDir, global: 'bench' })
  try {
    ratio = await measure(window.call, '')
  } finally {
    await window.close()
  }
} finally {
  await Promise.all(sims.map((s) => s.stop()))
}
console.log(`ratio: ${ratio.toFixed(3)}`)
