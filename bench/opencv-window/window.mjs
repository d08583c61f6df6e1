// Runs the heartbeat page script in the real window (the probe host) RUNS
// times and prints one JSON line per run.
import { readFileSync } from 'node:fs'
import { startProbe } from '../window/probe.mjs'

const [probeExe, runsText = '5'] = process.argv.slice(2)
const heartbeat = readFileSync(new URL('./heartbeat.js', import.meta.url), 'utf8')
const script = `
  const report = (result) => window.__TAVRIN_BRIDGE__.invoke('probe_report', result)
${heartbeat}
`

async function runOnce() {
  const probe = startProbe(probeExe, script)
  try {
    return (await probe.next('report', 90_000)).data
  } finally {
    await probe.stop()
  }
}

for (let i = 0; i < Number(runsText); i++) console.log(JSON.stringify(await runOnce()))
