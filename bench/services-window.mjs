// The real window's road for bench/services.sh: the probe host (the product's
// host with a test script in its page) runs a workload under Xvfb.
//   node bench/services-window.mjs PROBE workload INSERTS ROWS FIXTURE
//   node bench/services-window.mjs PROBE streams NAME FIXTURE PROGRAMS
// Prints `window_<name>: value` lines (streams: `window_<NAME>_<name>`, with
// the host's resident memory as the stream starts, `window_<NAME>_start_rss_mb`,
// and its peak from then on, `window_<NAME>_peak_rss_mb`; the peak of start-up
// itself, unpacking the embedded files, is not counted).
// The host keeps its database in XDG_CONFIG_HOME when that is set.
import { sized } from './quick.mjs'
import { streams, workload } from './services-workload.mjs'
import { startProbe } from './window/probe.mjs'

const [probeExe, mode, ...rest] = process.argv.slice(2)
let prefix = 'window_'
let run
if (mode === 'workload') {
  const [inserts, rows, cwd] = rest
  run = `(${workload.toString()})(b, ${JSON.stringify({ inserts: Number(inserts), rows: Number(rows), cwd })})`
} else if (mode === 'streams') {
  const [name, cwd, programs] = rest
  prefix += name + '_'
  run = `(${streams.toString()})(b, ${JSON.stringify({ cwd, programs: Number(programs) })})`
} else {
  console.error(`bench-services: unknown mode ${mode}`)
  process.exit(2)
}
const pageScript = `
  window.addEventListener('load', async () => {
    const b = window.__TAVRIN_BRIDGE__
    let report
    try {
      const startKb = ${mode === 'streams'} ? await b.invoke('probe_reset_peak') : 0
      report = await ${run}
      if (startKb) report.start_rss_mb = (startKb / 1024).toFixed(1)
    } catch (e) {
      report = { error: String(e && e.message || e) }
    }
    await b.invoke('probe_report', report)
    await b.invoke('plugin:window|close', { label: 'main' })
  })
`
const probe = startProbe(probeExe, pageScript, { configHome: process.env.XDG_CONFIG_HOME })
let report, ended, code
try {
  // An hour: the streams take as long as this loaded machine needs; two minutes for quick ones.
  report = (await probe.next('report', sized(3_600_000, 120_000))).data
  if (mode === 'streams') ended = await probe.next('exit', 120_000)
  ;({ code } = await probe.exited)
} finally {
  await probe.stop()
}
if (code !== 0 || report.error) {
  console.error(`bench-services: the probe ended with ${code}: ${JSON.stringify(report)} ${probe.stderr()}`)
  process.exit(1)
}
for (const [name, value] of Object.entries(report)) {
  console.log(`${prefix}${name}: ${typeof value === 'number' && !Number.isInteger(value) ? value.toFixed(2) : value}`)
}
if (mode === 'streams') console.log(`${prefix}peak_rss_mb: ${(ended.peakRssKb / 1024).toFixed(1)}`)
