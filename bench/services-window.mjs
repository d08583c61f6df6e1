// The real window's road for bench/services.sh: the probe host (the product's
// host with a test script in its page) runs the workload under Xvfb.
//   node bench/services-window.mjs PROBE INSERTS ROWS FIXTURE
// Prints `window_<name>: value` lines.
import { spawn } from 'node:child_process'
import { mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { createInterface } from 'node:readline'
import { workload } from './services-workload.mjs'

const [probe, inserts, rows, cwd] = process.argv.slice(2)
const options = { inserts: Number(inserts), rows: Number(rows), cwd }
const pageScript = `(function () {
  if (location.protocol !== 'tavrin:') return
  window.addEventListener('load', async () => {
    const b = window.__TAVRIN_BRIDGE__
    let report
    try {
      report = await (${workload.toString()})(b, ${JSON.stringify(options)})
    } catch (e) {
      report = { error: String(e && e.message || e) }
    }
    await b.invoke('probe_report', report)
    await b.invoke('plugin:window|close', { label: 'main' })
  })
})();
`
const dir = mkdtempSync(join(tmpdir(), 'tavrin-bench-services-'))
writeFileSync(join(dir, 'bench.js'), pageScript)
const child = spawn(probe, ['--script', join(dir, 'bench.js')], { stdio: ['ignore', 'pipe', 'inherit'] })
let report = null
createInterface({ input: child.stdout }).on('line', (line) => {
  const e = JSON.parse(line)
  if (e.event === 'report') report = e.data
})
const code = await new Promise((resolve) => child.once('exit', resolve))
if (code !== 0 || !report || report.error) {
  console.error(`bench-services: the probe ended with ${code}: ${JSON.stringify(report)}`)
  process.exit(1)
}
for (const [name, value] of Object.entries(report)) {
  console.log(`window_${name}: ${typeof value === 'number' && !Number.isInteger(value) ? value.toFixed(2) : value}`)
}
