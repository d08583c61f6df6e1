// The node page mounted alone over the real image store and a device object connected
// to the simulator; window.nodeBench times fetch, conversion, the tree view, the hit
// test and a click on the picture, against a bare WebSocket fetch of the same reply.
import { createApp, h, KeepAlive, nextTick, shallowRef, type Component } from 'vue'
import { RouterView, createMemoryHistory, createRouter } from 'vue-router'
import ElementPlus from 'element-plus'
import 'element-plus/dist/index.css'
import { defaultEnv, SendInterface, WsConn } from '@link/index.ts'
import { InitConfig, RunModel, TavAndroid } from '@sdk/index.ts'
import { Logger } from '@ui/shell/log/logger'
import { LogStore } from '@ui/shell/log/logStore'
import { ImageStore } from '@ui/image/imageStore'
import { NodeAnalyzer } from '@ui/node/nodeAnalyzer'
import { NodeInspector, type NodeInspectorKinds } from '@ui/node/nodeInspector'
import type { DeviceStore } from '@ui/devices/deviceStore'
import { serviceProvisions } from '@ui/services'
import NodeTool from '@ui/node/NodeTool.vue'
import { findNodeAt } from '@ui/node/hitTest'
import { convertNodeTree } from '@ui/node/nodeTree'

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const quiet = { log: () => {}, warn: () => {}, error: () => {} }

let android: TavAndroid | undefined
// The same requests with the link's diagnostic console quiet: the page writes every reply
// there, which costs most while an inspector is attached (as the benchmark's driver is).
let quietAndroid: TavAndroid | undefined
const record = { ip: 'sim', port: 0, label: 'sim', mode: 'accessibility', onLine: true, android: undefined as TavAndroid | undefined }
const current = shallowRef<typeof record | null>(null)
const logger = new Logger({ now: () => new Date(), console: quiet })
const logStore = new LogStore(logger)
const imageStore = new ImageStore<typeof record, NodeInspectorKinds>({
  devices: { getCurrentDevice: () => current.value },
  log: logStore,
  cvTools: {} as never,
  dialog: { open: async () => null, save: async () => null },
  fs: { readFile: async () => new Uint8Array(), writeFile: async () => {} },
  decodeImage: async () => {
    throw new Error('not used')
  },
  makeNodeAnalyzer: (device) => new NodeAnalyzer(device, logStore),
})
imageStore.attachNodeHalf(new NodeInspector(imageStore))
const deviceStore = {
  getCurrentDevice: () => current,
  getDeviceList: () => (current.value ? [current.value] : []),
  selectDevice: () => {},
} as unknown as DeviceStore

const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: NodeTool }] })
// As the layout shows its pages: kept alive, so that opening the page binds its canvas.
const app = createApp({
  render: () => h(RouterView, null, { default: ({ Component: page }: { Component: Component }) => h(KeepAlive, null, [h(page)]) }),
})
app.use(ElementPlus).use(router)
const provisions = serviceProvisions({ logger, logStore, imageStore, deviceStore })
for (const key of Object.getOwnPropertySymbols(provisions)) app.provide(key, provisions[key])

/** The raw text reply of one request, read off a bare WebSocket. */
class BareLink {
  private pending = new Map<number, (payload: Uint8Array) => void>()
  private chunks: Uint8Array[] = []
  private buffered = 0
  private nextId = 1
  private constructor(private readonly ws: WebSocket) {
    ws.onmessage = (event) => this.received(new Uint8Array(event.data as ArrayBuffer))
  }

  static async open(url: string): Promise<BareLink> {
    const ws = new WebSocket(url)
    ws.binaryType = 'arraybuffer'
    await new Promise((resolve, reject) => {
      ws.onopen = resolve
      ws.onerror = reject
    })
    return new BareLink(ws)
  }

  request(app: string, fun: string, data: unknown): Promise<unknown> {
    const callId = this.nextId++
    const body = new TextEncoder().encode(JSON.stringify({ app, fun, data }))
    const frame = new Uint8Array(9 + body.length)
    const view = new DataView(frame.buffer)
    view.setUint32(0, 5 + body.length, true)
    frame[4] = 51
    view.setUint32(5, callId, true)
    frame.set(body, 9)
    return new Promise((resolve) => {
      this.pending.set(callId, (payload) => resolve((JSON.parse(new TextDecoder().decode(payload)) as { data: unknown }).data))
      this.ws.send(frame)
    })
  }

  // The simulator sends each frame as one message; frames split across messages are joined.
  private received(chunk: Uint8Array) {
    this.chunks.push(chunk)
    this.buffered += chunk.length
    while (this.buffered >= 4) {
      if (this.chunks[0].length < 4) this.join()
      const first = this.chunks[0]
      const length = new DataView(first.buffer, first.byteOffset, 4).getUint32(0, true)
      if (this.buffered < 4 + length) return
      if (first.length < 4 + length) this.join()
      const data = this.chunks[0]
      const frame = data.subarray(0, 4 + length)
      const view = new DataView(frame.buffer, frame.byteOffset, frame.byteLength)
      if (frame[4] === 52) this.pending.get(view.getUint32(5, true))?.(frame.subarray(9))
      const rest = data.subarray(4 + length)
      this.chunks = rest.length > 0 ? [rest, ...this.chunks.slice(1)] : this.chunks.slice(1)
      this.buffered -= 4 + length
    }
  }

  private join() {
    const all = new Uint8Array(this.buffered)
    let at = 0
    for (const c of this.chunks) {
      all.set(c, at)
      at += c.length
    }
    this.chunks = [all]
  }
}

let bare: BareLink | undefined

async function untilSelected(check: () => boolean): Promise<void> {
  for (let i = 0; i < 20 && !check(); i++) await nextTick()
  if (!check()) throw new Error('the click selected nothing')
}

const api = {
  async connect(base: string) {
    android = new TavAndroid(new InitConfig(RunModel.model_adb, new SendInterface(WsConn.connect(base + '/wsApp'))))
    const env = { ...defaultEnv, console: quiet }
    quietAndroid = new TavAndroid(new InitConfig(RunModel.model_adb, new SendInterface(WsConn.connect(base + '/wsApp', { env }), { env })))
    record.android = android
    current.value = record
    bare = await BareLink.open(base + '/wsApp')
    app.mount('#app')
    await router.isReady()
    await nextTick()
  },

  /** Times each step over `runs` runs after `warmup`, on the tree the simulator serves now. */
  async run(runs: number, warmup: number, screen: [number, number], click: [number, number]) {
    const t = { quiet: [] as number[], fetch: [] as number[], convert: [] as number[], view: [] as number[], bare: [] as number[], search: [] as number[], hit: [] as number[], click: [] as number[] }
    const canvas = document.querySelector('canvas') as HTMLCanvasElement
    ;[canvas.width, canvas.height] = screen
    ;[imageStore.screenWidth, imageStore.screenHeight] = screen
    let nodes = 0
    // The bare fetch of the same reply; runs alternate which goes first, so that the
    // garbage of one does not always fall on the other.
    const bareFetch = async () => {
      const b0 = performance.now()
      const id = await bare!.request('tav', 'getNode', { windowId: -1 })
      const again = await bare!.request('tav', 'toJson', { nodeId: id, isShow: false })
      if (!again) throw new Error('the bare fetch gave no tree')
      return performance.now() - b0
    }
    for (let i = 0; i < warmup + runs; i++) {
      const bareFirst = i % 2 === 1 ? await bareFetch() : undefined
      const f0 = performance.now()
      const root = await android!.tav.getNode()
      const json = await root!.toJson(false)
      const f1 = performance.now()
      const tree = convertNodeTree(json)
      const f2 = performance.now()
      imageStore.nodeTreeData = tree
      imageStore.defaultExpandedKeys = ['0']
      await nextTick()
      void (document.querySelector('.el-tree-node') as HTMLElement).offsetHeight
      const f3 = performance.now()
      nodes = countItems(tree)
      const bareTime = bareFirst ?? (await bareFetch())
      const q0 = performance.now()
      await (await quietAndroid!.tav.getNode())!.toJson(false)
      const quietTime = performance.now() - q0

      if (i < warmup) continue
      t.fetch.push(f1 - f0)
      t.quiet.push(quietTime)
      t.convert.push(f2 - f1)
      t.view.push(f3 - f2)
      t.bare.push(bareTime)
    }

    // On the tree now shown: the search alone, the store's logged hit test, and a click
    // on the picture until the node's rows and its highlighted row are on the page.
    const [cx, cy] = [Math.floor(screen[0] / 2), Math.floor(screen[1] / 2)]
    for (let i = 0; i < warmup + runs; i++) {
      const s0 = performance.now()
      findNodeAt(imageStore.nodeTreeData, cx, cy, () => {})
      const s1 = performance.now()
      const hit = imageStore.findNodeByPosition(cx, cy)
      const h1 = performance.now()
      if (!hit) throw new Error('the hit test found nothing')

      const box = canvas.getBoundingClientRect()
      const before = imageStore.nodeInfoTableData
      const c0 = performance.now()
      canvas.dispatchEvent(
        new MouseEvent('click', { bubbles: true, clientX: box.left + 1 + click[0] * (box.width - 2), clientY: box.top + 1 + click[1] * (box.height - 2) }),
      )
      await untilSelected(() => imageStore.nodeInfoTableData !== before && document.querySelector('.el-tree-node.is-current') !== null)
      void (document.querySelector('.el-tree-node.is-current') as HTMLElement).offsetHeight
      const c1 = performance.now()
      if (i < warmup) continue
      t.search.push(s1 - s0)
      t.hit.push(h1 - s1)
      t.click.push(c1 - c0)
    }
    return { nodes, ...Object.fromEntries(Object.entries(t).map(([k, v]) => [k, median(v)])) }
  },
}

function countItems(items: { children: unknown[] }[]): number {
  let n = 0
  const stack = [...items]
  while (stack.length) {
    const item = stack.pop()!
    n++
    stack.push(...(item.children as { children: unknown[] }[]))
  }
  return n
}

;(window as unknown as { nodeBench: typeof api }).nodeBench = api
