// The SDK suites' phone: the simulator with the whole phone side enabled over the
// fixtures, and a device object connected to it from Node.
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import WebSocket from 'ws'
import { defaultEnv, SendInterface, WsConn, type WebSocketConstructor } from '../../link/index.ts'
import { InitConfig, RunModel, TavAndroid, type LinkEndpoint } from '../../sdk/index.ts'
import { defaultRuntime } from '../../sdk/runtime.ts'
import { PhoneSim } from './support/phone-sim.ts'

// The benchmark runs these helpers bundled elsewhere; it names the checkout in TAVRIN_ROOT.
export const repoRoot = process.env.TAVRIN_ROOT ?? fileURLToPath(new URL('../../', import.meta.url))
const fixture = (name: string) => join(repoRoot, 'tests/fixtures/phone', name)

export const screenFixture = fixture('screen.json')

export type PhoneParts = Record<string, Record<string, unknown>>

/** Options of the simulator's "phone" behaviour; `parts` override one part's options. */
export function phoneOptions(parts: PhoneParts = {}): PhoneParts {
  const base: PhoneParts = {
    device_info: { packName: 'com.tavrin.sim', screenWidth: 360, screenHeight: 640 },
    screenshot: { pictureFile: screenFixture },
    node_tree: { nodesFile: fixture('nodes.json') },
    ocr: { resultsFile: fixture('ocr.json') },
    auth: { granted: { openAllFile: true, openInput: true } },
  }
  for (const [part, options] of Object.entries(parts)) base[part] = { ...base[part], ...options }
  return base
}

export function startPhone(address: string, parts?: PhoneParts): Promise<PhoneSim> {
  return PhoneSim.start({ address, behaviours: [['phone', phoneOptions(parts)]] })
}

/** Records the time-out of each text request on its way to the real endpoint. */
export class SpyLink implements LinkEndpoint {
  timeouts: { app: string; fun: string; timeout: number | undefined }[] = []
  constructor(readonly inner: SendInterface) {}
  get conn() {
    return this.inner.conn
  }
  sendFun(app: string, fun: string, data: unknown, timeout?: number) {
    this.timeouts.push({ app, fun, timeout })
    return this.inner.sendFun(app, fun, data, timeout)
  }
  sendByte(kind: number, bytes: Uint8Array, timeout?: number) {
    return this.inner.sendByte(kind, bytes, timeout)
  }
  sendCall(type: number, callId: number, bytes: Uint8Array) {
    return this.inner.sendCall(type, callId, bytes)
  }
  setOnDataFun(fn: (callId: number, text: string) => void) {
    this.inner.setOnDataFun(fn)
  }
  setOnByteFun(fn: (type: number, bytes: Uint8Array) => void) {
    this.inner.setOnByteFun(fn)
  }
}

export interface Device {
  android: TavAndroid
  /** What the transport and the SDK wrote to their diagnostic console. */
  diag: string[]
  app?: SpyLink
  sys?: SpyLink
  /** Resolves at the first onAppAndSysCreate; counts every one. */
  ready: Promise<void>
  readyCount: () => number
  close(): void
}

export function connectDevice(sim: PhoneSim, links: ('sys' | 'app')[] = ['sys', 'app']): Device {
  const diag: string[] = []
  const note = (level: string) => (...args: unknown[]) => diag.push([level, ...args.map(String)].join(' '))
  const quiet = { log: note('log'), warn: note('warn'), error: note('error') }
  const env = { ...defaultEnv, console: quiet }
  const open = (link: 'app' | 'sys') =>
    new SpyLink(new SendInterface(WsConn.connect(sim.url(link), { WebSocket: WebSocket as unknown as WebSocketConstructor, env }), { env }))
  const sys = links.includes('sys') ? open('sys') : undefined
  const app = links.includes('app') ? open('app') : undefined
  const android = new TavAndroid(new InitConfig(RunModel.model_adb, app, sys), { ...defaultRuntime, diag: quiet })
  let count = 0
  const ready = new Promise<void>((resolve) =>
    android.onAppAndSysCreate(() => {
      count++
      resolve()
    }),
  )
  return {
    android,
    diag,
    app,
    sys,
    ready,
    readyCount: () => count,
    close: () => [app, sys].forEach((l) => l?.inner.conn.close()),
  }
}

export const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms))
