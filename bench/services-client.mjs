// The test front's road for bench/services.sh (secondary figures): the same
// workload from a page in headless Chromium through the loopback test front.
//   node bench/services-client.mjs TESTFRONT INSERTS ROWS FIXTURE
// Prints `front_<name>: value` lines.
import { spawn } from 'node:child_process'
import { createInterface } from 'node:readline'
import { chromium } from 'playwright-core'
import { workload } from './services-workload.mjs'

const [testfront, inserts, rows, cwd] = process.argv.slice(2)

const child = spawn(testfront, [], { stdio: ['ignore', 'pipe', 'inherit'] })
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
  const options = { inserts: Number(inserts), rows: Number(rows), cwd }
  const report = await page.evaluate(`(${workload.toString()})(window.__TAVRIN_BRIDGE__, ${JSON.stringify(options)})`)
  for (const [name, value] of Object.entries(report)) {
    console.log(`front_${name}: ${typeof value === 'number' && !Number.isInteger(value) ? value.toFixed(2) : value}`)
  }
} finally {
  await browser.close()
  child.kill('SIGTERM')
}
