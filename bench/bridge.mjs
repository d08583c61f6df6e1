// Driven by bench/bridge.sh; see there.
import { join } from 'node:path'
import { launchChromium } from '../tests/e2e/support/browser.ts'
import { startTestFront } from '../tests/e2e/support/testfront.ts'
import { sized } from './quick.mjs'
import { startProbe } from './window/probe.mjs'

const ROUNDS = sized(1000, 20) // a multiple of the batch size
const WARM_UPS = sized(50, 5)
const FRONT_ROUNDS = sized(200, 10)
// Payloads of the stall measure: how long a big write holds other commands.
const STALL_SIZES = sized([1 << 10, 25 << 20, 200 << 20], [1 << 10, 1 << 20, 8 << 20])
const probePath = join(process.env.TAVRIN_BUILD, 'host', 'tavrindesk-probe')

const pageScript = `
  const ROUNDS = ${ROUNDS}
  // WebKit rounds performance.now() to whole milliseconds, so calls are timed
  // in batches of 10 and each sample is a batch's time per call.
  const BATCH = 10
  function stats(samples, total) {
    const s = samples.slice().sort((a, b) => a - b)
    const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))]
    return { p50: at(0.5), p99: at(0.99), mean: total / ROUNDS }
  }
  async function time(fn) {
    const out = []
    for (let i = 0; i < ${WARM_UPS}; i++) await fn()
    const start = performance.now()
    for (let i = 0; i < ROUNDS / BATCH; i++) {
      const t = performance.now()
      for (let k = 0; k < BATCH; k++) await fn()
      out.push((performance.now() - t) / BATCH)
    }
    return stats(out, performance.now() - start)
  }
  // The longest "plugin:app|version" round trip while one write of \`size\` bytes runs
  // (probed back to back, 5 ms apart), and the write's own time.
  async function stall(b, size) {
    const path = '/tmp/tavrin-bench-stall-' + Math.random().toString(36).slice(2) + '.bin'
    const bytes = new Uint8Array(size)
    for (let i = 0; i < size; i += 4096) bytes[i] = i & 255
    let writing = true
    let worst = 0
    let probes = 0
    const probing = (async () => {
      while (writing) {
        const t = performance.now()
        await b.invoke('plugin:app|version')
        worst = Math.max(worst, performance.now() - t)
        probes++
        await new Promise((r) => setTimeout(r, 5))
      }
    })()
    const t = performance.now()
    await b.invoke('plugin:fs|write_file', bytes, { headers: { path: encodeURIComponent(path), options: '{}' } })
    const write = performance.now() - t
    writing = false
    await probing
    await b.invoke('plugin:fs|remove', { path })
    return { size, write, worst, probes }
  }
  window.addEventListener('load', async () => {
    const b = window.__TAVRIN_BRIDGE__
    const report = {}
    report.version = await b.invoke('plugin:app|version')
    report.stall = []
    for (const size of ${JSON.stringify(STALL_SIZES)}) report.stall.push(await stall(b, size))
    report.ipc = await time(() => b.invoke('plugin:app|version'))
    report.asset = await time(() => fetch('/index.html', { cache: 'no-store' }).then((r) => r.arrayBuffer()))
    const realFetch = window.fetch
    window.fetch = (url, init) =>
      String(url).startsWith('tavrin-ipc:') ? Promise.reject(new TypeError('message road')) : realFetch(url, init)
    report.message = await time(() => b.invoke('plugin:app|version'))
    await b.invoke('probe_report', report)
    await b.invoke('plugin:window|close', { label: 'main' })
  })
`

const probe = startProbe(probePath, pageScript)
let loaded, report, code
try {
  loaded = await probe.next('loaded', 120_000)
  report = (await probe.next('report', 600_000)).data
  ;({ code } = await probe.exited)
} finally {
  await probe.stop()
}
if (code !== 0) {
  console.error(`bench: the probe ended with ${code}: ${probe.stderr()}`)
  process.exit(1)
}
const loadedAt = loaded.at
const loadedInside = loaded.ms
const f = (v) => v.toFixed(3)
console.log(`version: ${report.version}`)
console.log(`startup-to-load-ms: ${loadedAt.toFixed(1)}`)
console.log(`startup-to-load-in-process-ms: ${loadedInside.toFixed(1)}`)
// A command beside a big write waits no longer than beside a small one.
for (const { size, write, worst, probes } of report.stall) {
  const mib = size >= 1 << 20 ? `${size >> 20}MiB` : `${size >> 10}KiB`
  console.log(`stall-${mib}-write-ms: ${write.toFixed(1)}`)
  console.log(`stall-${mib}-worst-command-ms: ${worst.toFixed(1)} (over ${probes} commands)`)
}
for (const road of ['ipc', 'message', 'asset']) {
  console.log(`${road}-p50-ms: ${f(report[road].p50)}`)
  console.log(`${road}-p99-ms: ${f(report[road].p99)}`)
  console.log(`${road}-mean-ms: ${f(report[road].mean)}`)
}

// Secondary: what one command costs through the loopback test front (the
// end-to-end suites' road), from Chromium and from a Node client.
const front = await frontRoundTrips()
console.log(`front-chromium-mean-ms: ${f(front.chromium)}`)
console.log(`front-node-mean-ms: ${f(front.node)}`)
console.log(`ratio: ${(report.ipc.p50 / report.asset.p50).toFixed(2)}`)

async function frontRoundTrips() {
  const front = await startTestFront()
  try {
    const browser = await launchChromium()
    try {
      return await roundTrips(browser, front)
    } finally {
      await browser.close()
    }
  } finally {
    await front.stop()
  }
}

async function roundTrips(browser, { url, headers, scripts }) {
  const page = await (await browser.newContext({ extraHTTPHeaders: headers })).newPage()
  for (const s of scripts.init) await page.addInitScript({ content: s })
  await page.goto(url + '/', { waitUntil: 'domcontentloaded' })
  const inChromium = await page.evaluate(async (n) => {
    const b = window.__TAVRIN_BRIDGE__
    for (let i = 0; i < 20; i++) await b.invoke('plugin:app|version')
    const t = performance.now()
    for (let i = 0; i < n; i++) await b.invoke('plugin:app|version')
    return (performance.now() - t) / n
  }, FRONT_ROUNDS)
  const invokeKey = JSON.parse(scripts.sender.slice(scripts.sender.lastIndexOf('({') + 1, scripts.sender.lastIndexOf('})') + 1)).key
  const ipc = { ...headers, 'Content-Type': 'application/json', 'Tavrin-Invoke-Key': invokeKey, Origin: url, 'Tavrin-Callback': '1', 'Tavrin-Error': '2' }
  const t = performance.now()
  for (let i = 0; i < FRONT_ROUNDS; i++) await (await fetch(`${url}/__ipc/plugin%3Aapp%7Cversion`, { method: 'POST', headers: ipc, body: '{}' })).text()
  return { chromium: inChromium, node: (performance.now() - t) / FRONT_ROUNDS }
}
