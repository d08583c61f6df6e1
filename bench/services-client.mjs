// The page side of bench/services.sh: SQL and a streamed program through the
// loopback test front in Chromium. Prints `name: value` lines.
//   node bench/services-client.mjs TESTFRONT INSERTS ROWS LINES
import { spawn } from 'node:child_process'
import { createInterface } from 'node:readline'
import { chromium } from 'playwright-core'

const [testfront, inserts, rows, lines] = process.argv.slice(2)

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

  // What one bridge round trip costs by itself, for reading the figures below.
  const roundTripMs = await page.evaluate(async () => {
    const b = window.__TAVRIN_BRIDGE__
    const t = performance.now()
    for (let i = 0; i < 200; i++) await b.invoke('plugin:app|version')
    return (performance.now() - t) / 200
  })

  const sql = await page.evaluate(async ({ inserts, rows }) => {
    const b = window.__TAVRIN_BRIDGE__
    const db = await b.invoke('plugin:sql|load', { db: 'sqlite:bench.db' })
    const run = (query, values = []) => b.invoke('plugin:sql|execute', { db, query, values })
    await run('CREATE TABLE IF NOT EXISTS single (id INTEGER PRIMARY KEY, name TEXT, n INTEGER)')
    await run('CREATE TABLE IF NOT EXISTS wide (id INTEGER PRIMARY KEY, name TEXT, n INTEGER)')
    for (let i = 0; i < rows; i += 500) {
      const chunk = Math.min(500, rows - i)
      const values = []
      for (let k = 0; k < chunk; k++) values.push('设备-' + (i + k), i + k)
      await run('INSERT INTO wide (name, n) VALUES ' + Array(chunk).fill('(?, ?)').join(', '), values)
    }
    let t = performance.now()
    for (let i = 0; i < inserts; i++) await run('INSERT INTO single (name, n) VALUES (?, ?)', ['设备-' + i, i])
    const insertMs = performance.now() - t
    t = performance.now()
    const all = await b.invoke('plugin:sql|select', { db, query: 'SELECT * FROM wide', values: [] })
    return { insertMs, selectMs: performance.now() - t, rows: all.length }
  }, { inserts: Number(inserts), rows: Number(rows) })

  const shell = await page.evaluate(async (lines) => {
    const b = window.__TAVRIN_BRIDGE__
    let count = 0
    const t = performance.now()
    const code = await new Promise((resolve, reject) => {
      const ch = new b.EventChannel((m) => {
        if (m.event === 'Stdout') count++
        if (m.event === 'Terminated') resolve(m.payload.code)
        if (m.event === 'Error') reject(new Error(m.payload))
      })
      b.invoke('plugin:shell|spawn', {
        program: 'exec-ps',
        args: ['-NoProfile', '-NonInteractive', '-Command', `seq 1 ${lines}`],
        options: {},
        onEvent: ch,
      }).catch(reject)
    })
    return { ms: performance.now() - t, count, code }
  }, Number(lines))

  console.log(`bridge_roundtrip_ms: ${roundTripMs.toFixed(2)}`)
  console.log(`bridge_insert_ms: ${sql.insertMs.toFixed(1)}`)
  console.log(`bridge_select_ms: ${sql.selectMs.toFixed(1)}`)
  console.log(`bridge_select_rows: ${sql.rows}`)
  console.log(`shell_lines_received: ${shell.count}`)
  console.log(`shell_exit_code: ${shell.code}`)
  console.log(`shell_ms: ${shell.ms.toFixed(1)}`)
} finally {
  await browser.close()
  child.kill('SIGTERM')
}
