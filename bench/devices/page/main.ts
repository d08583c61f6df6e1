// The page side of make bench-devices: the device manager over the real link, SDK and
// host SQL client, against the same work done by hand. Every function answers milliseconds.
import { defaultEnv } from '@link/index.ts'
import { defaultRuntime } from '@sdk/runtime.ts'
import { CoreDeviceManager } from '@ui/devices/deviceManager'
import { SqlDatabase } from '@ui/host/sql'
import { Logger } from '@ui/shell/log/logger'

const quiet = { log() {}, warn() {}, error() {} }
const DB = 'sqlite:tavrin.db'

interface Target {
  ip: string
  port: number
}

// Errors still reach the console, so a failed run says why.
const errorsOnly = { log() {}, warn() {}, error: (...args: unknown[]) => console.error(...args) }

function newManager(): CoreDeviceManager {
  const manager = new CoreDeviceManager(new Logger({ now: () => new Date(), console: errorsOnly }), {
    openDatabase: (name) => SqlDatabase.load(name),
    // The SDK's own chunk, as in the tool; the warm-up rounds take its one load.
    loadSdk: () => import('@sdk'),
    env: { ...defaultEnv, console: quiet },
    runtime: { ...defaultRuntime, diag: quiet },
  })
  manager.setOnChange(() => {})
  return manager
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b)
  const mid = sorted.length >> 1
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2
}

async function managerConnect(manager: CoreDeviceManager, t: Target): Promise<number> {
  const start = performance.now()
  if (!(await manager.connectToDevice(t.ip, t.port, 'bench'))) throw new Error(`connect ${t.ip} failed`)
  const took = performance.now() - start
  manager.disconnectDevice(t.ip)
  return took
}

// The same login by hand: answer both login requests, send setRunModel, wait for its reply.
function bareConnect(t: Target): Promise<number> {
  const start = performance.now()
  return new Promise((resolve, reject) => {
    const sockets: WebSocket[] = []
    let logins = 0
    let modelSet = false
    const done = () => {
      if (logins < 2 || !modelSet) return
      const took = performance.now() - start
      for (const s of sockets) s.close()
      resolve(took)
    }
    const open = (path: string) => {
      const ws = new WebSocket(`ws://${t.ip}:${t.port}${path}`)
      ws.binaryType = 'arraybuffer'
      ws.onerror = () => reject(new Error(`${path} failed`))
      let pending = new Uint8Array(0)
      ws.onmessage = (event) => {
        const chunk = new Uint8Array(event.data as ArrayBuffer)
        const all = new Uint8Array(pending.length + chunk.length)
        all.set(pending)
        all.set(chunk, pending.length)
        let at = 0
        while (all.length - at >= 4) {
          const length = new DataView(all.buffer, at).getUint32(0, true)
          if (all.length - at - 4 < length) break
          const body = all.subarray(at + 4, at + 4 + length)
          at += 4 + length
          const type = body[0]
          const callId = new DataView(body.buffer, body.byteOffset).getUint32(1, true)
          const text = new TextDecoder().decode(body.subarray(5))
          if (type === 51) {
            const request = JSON.parse(text) as { fun: string }
            ws.send(frame(52, callId, '{"code":200,"msg":"","t":0}'))
            logins++
            if (request.fun === 'appLogin') ws.send(frame(51, 1, '{"app":"app","fun":"setRunModel","data":{"model":2}}'))
          } else if (type === 52) {
            modelSet = true
          }
          done()
        }
        pending = all.slice(at)
      }
      sockets.push(ws)
    }
    open('/wsSys')
    open('/wsApp')
  })
}

function frame(type: number, callId: number, text: string): Uint8Array<ArrayBuffer> {
  const payload = new TextEncoder().encode(text)
  const out = new Uint8Array(9 + payload.length)
  const view = new DataView(out.buffer)
  view.setUint32(0, out.length - 4, true)
  out[4] = type
  view.setUint32(5, callId, true)
  out.set(payload, 9)
  return out
}

const rows = (n: number) =>
  Array.from({ length: n }, (_, i) => [`127.1.${i >> 8}.${i & 255}`, 19010, `设备-${i}`, 'accessibility'])

async function fillDevices(n: number): Promise<void> {
  const db = await SqlDatabase.load(DB)
  await db.execute('CREATE TABLE IF NOT EXISTS devices (ip TEXT PRIMARY KEY, port INTEGER NOT NULL, label TEXT NOT NULL, mode TEXT NOT NULL)')
  await db.execute('DELETE FROM devices')
  for (let i = 0; i < n; i += 200) {
    const chunk = rows(n).slice(i, i + 200)
    await db.execute(`INSERT INTO devices (ip, port, label, mode) VALUES ${chunk.map(() => '(?, ?, ?, ?)').join(', ')}`, chunk.flat())
  }
}

const bench = {
  // Manager and bare rounds alternate, so drift of the shared machine falls on both alike.
  async connectRounds(targets: Target[], rounds: number, warmup: number) {
    const manager = newManager()
    await manager.dbReady
    const times = { manager: [] as number[], bare: [] as number[] }
    for (let i = 0; i < warmup + rounds; i++) {
      const target = targets[i % targets.length]
      const took = await managerConnect(manager, target)
      // The saves the connect and the disconnect started finish before the bare round.
      await manager.saveDevicesToStorage()
      const bare = await bareConnect(target)
      if (i >= warmup) {
        times.manager.push(took)
        times.bare.push(bare)
      }
    }
    await manager.saveDevicesToStorage()
    return { manager: median(times.manager), bare: median(times.bare) }
  },
  async managerAtOnce(targets: Target[]) {
    const manager = newManager()
    await manager.dbReady
    const start = performance.now()
    const results = await Promise.all(targets.map((t) => manager.connectToDevice(t.ip, t.port, 'bench')))
    const took = performance.now() - start
    if (results.some((r) => !r)) throw new Error('a connection failed')
    for (const t of targets) manager.disconnectDevice(t.ip)
    await manager.saveDevicesToStorage()
    return took
  },
  async bareAtOnce(targets: Target[]) {
    const start = performance.now()
    await Promise.all(targets.map((t) => bareConnect(t)))
    return performance.now() - start
  },
  async save40() {
    await fillDevices(40)
    const manager = newManager()
    await manager.dbReady
    const start = performance.now()
    await manager.saveDevicesToStorage()
    return performance.now() - start
  },
  async insert40() {
    const db = await SqlDatabase.load(DB)
    await db.execute('CREATE TABLE IF NOT EXISTS insert_bench (ip TEXT PRIMARY KEY, port INTEGER NOT NULL, label TEXT NOT NULL, mode TEXT NOT NULL)')
    await db.execute('DELETE FROM insert_bench')
    const chunk = rows(40)
    const start = performance.now()
    await db.execute(`INSERT INTO insert_bench (ip, port, label, mode) VALUES ${chunk.map(() => '(?, ?, ?, ?)').join(', ')}`, chunk.flat())
    return performance.now() - start
  },
  async restore500() {
    await fillDevices(500)
    const start = performance.now()
    const manager = newManager()
    await manager.dbReady
    const took = performance.now() - start
    if (manager.getDeviceList().length !== 500) throw new Error(`restored ${manager.getDeviceList().length} of 500`)
    return took
  },
}

;(window as unknown as { bench: typeof bench }).bench = bench
