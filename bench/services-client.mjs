// The test front's road for bench/services.sh (secondary figures): the same
// workloads from a page in headless Chromium through the loopback test front.
//   bench/run-ts.sh bench/services-client.mjs services-client workload INSERTS ROWS FIXTURE
//   bench/run-ts.sh bench/services-client.mjs services-client streams NAME FIXTURE PROGRAMS
// Prints `front_<name>: value` lines (streams: `front_<NAME>_<name>`, with the
// test front's resident memory as the stream starts and its peak from then on).
// The front keeps its database in XDG_CONFIG_HOME when that is set.
import { readFileSync, writeFileSync } from 'node:fs'
import { launchChromium } from '../tests/e2e/support/browser.ts'
import { startTestFront } from '../tests/e2e/support/testfront.ts'
import { streams, workload } from './services-workload.mjs'

const [mode, ...rest] = process.argv.slice(2)
let prefix = 'front_'
let run
if (mode === 'workload') {
  const [inserts, rows, cwd] = rest
  run = `(${workload.toString()})(window.__TAVRIN_BRIDGE__, ${JSON.stringify({ inserts: Number(inserts), rows: Number(rows), cwd })})`
} else if (mode === 'streams') {
  const [name, cwd, programs] = rest
  prefix += name + '_'
  run = `(${streams.toString()})(window.__TAVRIN_BRIDGE__, ${JSON.stringify({ cwd, programs: Number(programs) })})`
} else {
  console.error(`bench-services: unknown mode ${mode}`)
  process.exit(2)
}

const front = await startTestFront({ configHome: process.env.XDG_CONFIG_HOME })
const { url, headers, scripts } = front
const child = front.process
const statusKb = (key) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(readFileSync(`/proc/${child.pid}/status`, 'utf8'))[1])
const browser = await launchChromium().catch(async (e) => {
  await front.stop()
  throw e
})
try {
  const context = await browser.newContext({ extraHTTPHeaders: headers })
  const page = await context.newPage()
  for (const s of scripts.init) await page.addInitScript({ content: s })
  await page.goto(url + '/', { waitUntil: 'domcontentloaded' })
  let startKb = 0
  if (mode === 'streams') {
    writeFileSync(`/proc/${child.pid}/clear_refs`, '5')  // the peak from here on
    startKb = statusKb('VmRSS')
  }
  const report = await page.evaluate(run)
  if (startKb) report.start_rss_mb = (startKb / 1024).toFixed(1)
  for (const [name, value] of Object.entries(report)) {
    console.log(`${prefix}${name}: ${typeof value === 'number' && !Number.isInteger(value) ? value.toFixed(2) : value}`)
  }
  if (mode === 'streams') {
    console.log(`${prefix}peak_rss_mb: ${(statusKb('VmHWM') / 1024).toFixed(1)}`)
  }
} finally {
  await browser.close()
  await front.stop()
}
