// Receiving a large binary reply through WsConn + SendInterface against a bare WebSocket.
// Prints `name: value` lines; the last is `ratio: R` (link median / bare median).
import WebSocket from 'ws'
import { encodeFrame, TcpType } from '../../link/frame.ts'
import { SendInterface } from '../../link/send-interface.ts'
import { WsConn, type WebSocketConstructor } from '../../link/ws-conn.ts'
import type { LinkEnv } from '../../link/env.ts'
import { PhoneSim } from '../../tests/e2e/support/phone-sim.ts'
import { sized } from '../quick.mjs'

const MiB = 1024 * 1024
const RUNS = sized(5, 1)
const WARM_UPS = sized(3, 0)
const MESSAGE = 64 * 1024
// The read loop's end-of-stream message on each close is expected; nothing else is printed.
const quiet: LinkEnv['console'] = { log() {}, warn() {}, error() {} }
// In Node a frame body comes from Buffer's pool instead of fresh zeroed pages.
const env: LinkEnv = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  console: quiet,
  allocBytes: (size) => Buffer.allocUnsafe(size),
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]
}

async function opened(ws: WebSocket): Promise<void> {
  if (ws.readyState === WebSocket.OPEN) return
  await new Promise<void>((resolve, reject) => {
    ws.once('open', () => resolve())
    ws.once('error', reject)
  })
}

// Milliseconds from the first message of the reply to the call's completion.
async function linkReceive(url: string, kind: number, size: number): Promise<number> {
  const conn = WsConn.connect(url, { env, WebSocket: WebSocket as unknown as WebSocketConstructor })
  const si = new SendInterface(conn, { env })
  const ws = conn.ws as unknown as WebSocket
  await opened(ws)
  let first = 0
  ws.on('message', () => (first ||= performance.now()))
  const data = await si.sendByte(kind, new Uint8Array())
  const ms = performance.now() - first
  if (data.length !== size) throw new Error(`link received ${data.length} bytes, wanted ${size}`)
  conn.close()
  return ms
}

async function bareReceive(url: string, kind: number, size: number): Promise<number> {
  const ws = new WebSocket(url)
  await opened(ws)
  const total = size + 13 // length, type, call id, status
  let first = 0
  let received = 0
  const done = new Promise<number>((resolve) => {
    ws.on('message', (data: Buffer) => {
      first ||= performance.now()
      received += data.length
      if (received >= total) resolve(performance.now() - first)
    })
  })
  ws.send(encodeFrame({ type: TcpType.TcpType_Command, callId: 1, payload: new Uint8Array([kind]) }))
  const ms = await done
  ws.close()
  return ms
}

// Each run starts from a collected heap, so the previous run's bytes can be reused.
const collect = (globalThis as { gc?: () => void }).gc ?? (() => {})

async function timed(fn: () => Promise<number>): Promise<number> {
  collect()
  return fn()
}

// Runs the contenders in turn, so neither gains from running later on a warmer process.
async function alternate(contenders: Array<() => Promise<number>>): Promise<number[][]> {
  for (let i = 0; i < WARM_UPS; i++) for (const fn of contenders) await timed(fn)
  const out = contenders.map(() => [] as number[])
  for (let i = 0; i < RUNS; i++) {
    for (const [k, fn] of contenders.entries()) out[k].push(await timed(fn))
  }
  return out
}

// Writing into memory the process has never touched: what one frame body costs here at least.
function freshFill(size: number): number {
  collect()
  const t0 = performance.now()
  new Uint8Array(size).fill(1)
  return performance.now() - t0
}

const sizes: Record<number, number> = { 10: 10 * MiB, 2: 2 * MiB, 8: 8 * MiB, 32: 32 * MiB }
const sim = await PhoneSim.start({ address: '127.0.0.21' })
try {
  for (const [kind, size] of Object.entries(sizes)) {
    await sim.command({ cmd: 'reply', match: { type: 53, kind: Number(kind) }, status: 200, size, chunk: MESSAGE })
  }
  const url = sim.url('sys')
  // One round over every size first, so the heap has grown to the largest before timing.
  for (const mib of [32, 10, 8, 2]) {
    await timed(() => linkReceive(url, mib, sizes[mib]))
    await timed(() => bareReceive(url, mib, sizes[mib]))
  }
  const [link, bare] = await alternate([() => linkReceive(url, 10, sizes[10]), () => bareReceive(url, 10, sizes[10])])
  const scaledRuns = await alternate([2, 8, 32].map((mib) => () => linkReceive(url, mib, sizes[mib])))
  const scaled: Record<number, number> = { 2: median(scaledRuns[0]), 8: median(scaledRuns[1]), 32: median(scaledRuns[2]) }
  const bareScaled = await alternate([8, 32].map((mib) => () => bareReceive(url, mib, sizes[mib])))

  const fresh = median(Array.from({ length: RUNS }, () => freshFill(sizes[10])))
  const fmt = (n: number) => n.toFixed(2)
  console.log(`fresh_10mib_fill_ms: ${fmt(fresh)}`)
  console.log(`link_10mib_runs_ms: ${link.map(fmt).join(' ')}`)
  console.log(`bare_10mib_runs_ms: ${bare.map(fmt).join(' ')}`)
  console.log(`link_10mib_median_ms: ${fmt(median(link))}`)
  console.log(`bare_10mib_median_ms: ${fmt(median(bare))}`)
  for (const mib of [2, 8, 32]) console.log(`link_${mib}mib_median_ms: ${fmt(scaled[mib])}`)
  console.log(`bare_8mib_median_ms: ${fmt(median(bareScaled[0]))}`)
  console.log(`bare_32mib_median_ms: ${fmt(median(bareScaled[1]))}`)
  console.log(`scale_32mib_over_8mib: ${fmt(scaled[32] / scaled[8])}`)
  console.log(`ratio: ${fmt(median(link) / median(bare))}`)
} finally {
  await sim.stop()
}
process.exit(0)
