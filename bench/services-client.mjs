// The test front's road for bench/services.sh (secondary figures): the same
// workloads from a page in headless Chromium through the loopback test front.
//   node bench/services-client.mjs TESTFRONT workload INSERTS ROWS FIXTURE
//   node bench/services-client.mjs TESTFRONT streams NAME FIXTURE PROGRAMS
// Prints `front_<name>: value` lines (streams: `front_<NAME>_<name>`, with the
// test front's resident memory as the stream starts and its peak from then on).
import { spawn } from 'node:child_process'
import { readFileSync, writeFileSync } from 'node:fs'
import { createInterface } from 'node:readline'
import { chromium } from 'playwright-core'
import { streams, workload } from './services-workload.mjs'

const [testfront, mode, ...rest] = process.argv.slice(2)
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

const child = spawn(testfront, [], { stdio: ['ignore', 'pipe', 'inherit'] })
const statusKb = (key) => Number(new RegExp(`${key}:\\s+(\\d+)`).exec(readFileSync(`/proc/${child.pid}/status`, 'utf8'))[1])
const first = await new Promise((resolve, reject) => {
  createInterface({ input: child.stdout }).once('line', resolve)
  child.once('exit', (code) => reject(new Error(`test front ended early with ${code}`)))
})
const { url, key } = JSON.parse(first)
const headers = { 'Tavrin-Front-Key': key }
const scripts = await (await fetch(`${url}/__scripts`, { headers })).json()

const browser = await chromium.launch({
  executablePath: process.env.TAVRIN_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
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
  child.kill('SIGTERM')
}
