// Runs the heartbeat page script in Chromium on the test front RUNS times and
// prints one JSON line per run (a secondary figure: the real window is the product).
//   bench/run-ts.sh bench/opencv-window/chromium.mjs opencv-chromium RUNS
import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { launchChromium } from '../../tests/e2e/support/browser.ts'
import { startTestFront } from '../../tests/e2e/support/testfront.ts'

const [runsText = '5'] = process.argv.slice(2)
const REPORT_MS = 90_000
// Read from the checkout: this driver runs bundled, away from its folder.
const heartbeat = readFileSync(join(process.env.TAVRIN_ROOT ?? process.cwd(), 'bench/opencv-window/heartbeat.js'), 'utf8')

const front = await startTestFront()
const { url, headers, scripts } = front
try {
  const browser = await launchChromium()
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
      // The page's last console lines and errors, for a report that does not come.
      const printed = []
      const keep = (line) => printed.push(line) > 20 && printed.shift()
      page.on('console', (m) => keep(`${m.type()}: ${m.text()}`))
      page.on('pageerror', (e) => keep(`error: ${e.message}`))
      await page.goto(url + '/', { waitUntil: 'domcontentloaded' })
      await page.waitForFunction(() => window.__cvBench, null, { timeout: REPORT_MS, polling: 500 }).catch((e) => {
        const lines = printed.length ? `its last console lines:\n${printed.map((l) => `    ${l}`).join('\n')}` : 'its console stayed empty'
        throw new Error(`run ${i + 1}: waited up to ${REPORT_MS} ms for the page's report (window.__cvBench): ${e.message.split('\n')[0]}; ${lines}`)
      })
      console.log(JSON.stringify(await page.evaluate(() => window.__cvBench)))
      await context.close()
    }
  } finally {
    await browser.close()
  }
} finally {
  await front.stop()
}
