// Runs the heartbeat page script in Chromium on the test front RUNS times and
// prints one JSON line per run (a secondary figure: the real window is the product).
import { spawn } from 'node:child_process'
import { mkdtempSync, readFileSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { createInterface } from 'node:readline'
import { chromium } from 'playwright-core'

const [front, runsText = '5'] = process.argv.slice(2)
const heartbeat = readFileSync(new URL('./heartbeat.js', import.meta.url), 'utf8')

const child = spawn(front, [], {
  env: { ...process.env, XDG_CONFIG_HOME: mkdtempSync(join(tmpdir(), 'tavrin-cvbench-')) },
  stdio: ['ignore', 'pipe', 'inherit'],
})
const { url, key } = JSON.parse(
  await new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once('line', resolve)
    child.once('exit', (code) => reject(new Error(`test front ended early with ${code}`)))
  }),
)
const headers = { 'Tavrin-Front-Key': key }
const scripts = await (await fetch(`${url}/__scripts`, { headers })).json()

// Everything but loopback ends in a sink, as in the end-to-end suites.
const sink = createServer((socket) => socket.destroy())
await new Promise((resolve) => sink.listen(0, '127.0.0.1', resolve))
const browser = await chromium.launch({
  executablePath: process.env.TAVRIN_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--proxy-server=http://127.0.0.1:${sink.address().port}`,
    '--proxy-bypass-list=127.0.0.0/8;localhost',
  ],
})
try {
  for (let i = 0; i < Number(runsText); i++) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 720 } })
    await context.route(
      (u) => u.origin === url,
      (route) => route.continue({ headers: { ...route.request().headers(), ...headers } }),
    )
    for (const script of scripts.init) await context.addInitScript({ content: script })
    await context.addInitScript({ content: `const report = (r) => (window.__cvBench = r);\n${heartbeat}` })
    const page = await context.newPage()
    await page.goto(url + '/', { waitUntil: 'domcontentloaded' })
    await page.waitForFunction(() => window.__cvBench, null, { timeout: 90_000, polling: 500 })
    console.log(JSON.stringify(await page.evaluate(() => window.__cvBench)))
    await context.close()
  }
} finally {
  await browser.close()
  sink.close()
  child.kill('SIGTERM')
}
