// The image benchmark's page: a screenshot from the simulated phone through the SDK,
// then each tool operation through CvTools against the in-page floor (the bare canvas
// read and write, and for template search the bare WASM call).
import { SendInterface, WsConn } from '../../../link/index.ts'
import { InitConfig, RunModel, TavAndroid } from '../../../sdk/index.ts'
import { waitForOpenCv } from '../../../sdk/image/opencv.ts'
import { context2d, copyCanvas, type PixelCanvas } from '../../../ui/image/canvas2d.ts'
import { CvTools } from '../../../ui/image/cvTools.ts'
import { ImageStore } from '../../../ui/image/imageStore.ts'
import type { CvMat, CvModule } from '../../../ui/image/opencvModule.ts'
import type { OpParams } from '../ops.ts'
import { addOpenCvScript } from '../../../ui/opencvScript.ts'

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
const p95 = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length * 0.95)]

function digest(bytes: Uint8Array | Uint8ClampedArray): string {
  let h = 0x811c9dc5
  for (let i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 0x01000193)
  return (h >>> 0).toString(16)
}

let source: PixelCanvas
const loadCv = () => waitForOpenCv() as unknown as Promise<CvModule>
const tools = new CvTools(loadCv)

function time(fn: () => void): number {
  const t0 = performance.now()
  fn()
  return performance.now() - t0
}

function bytesToBase64(bytes: Uint8ClampedArray): string {
  let s = ''
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000))
  return btoa(s)
}

const api = {
  async shoot(base: string) {
    const sys = new SendInterface(WsConn.connect(base + '/wsSys'))
    const android = new TavAndroid(new InitConfig(RunModel.model_adb, undefined, sys))
    const image = await android.image.getImg()
    source = copyCanvas(image.canvas)
    await tools.init()
    return { width: source.width, height: source.height }
  },

  pixels(): string {
    return bytesToBase64(context2d(source).getImageData(0, 0, source.width, source.height).data)
  },

  /**
   * Each operation `runs` times on a fresh copy; the floor alternates with it, and so does
   * the bare WASM call of the template search (on matrices made beforehand).
   */
  run(params: OpParams, runs: number) {
    const cv = (window as unknown as { cv: CvModule }).cv
    const { template: t } = params
    const template = document.createElement('canvas')
    template.width = t.width
    template.height = t.height
    context2d(template).drawImage(source, t.x, t.y, t.width, t.height, 0, 0, t.width, t.height)
    const work = copyCanvas(source)
    const ctx = context2d(work)
    const reset = () => ctx.drawImage(source, 0, 0)
    const readAll = () => ctx.getImageData(0, 0, work.width, work.height)
    const image = cv.matFromImageData(readAll())
    const templ = cv.matFromImageData(context2d(template).getImageData(0, 0, t.width, t.height))
    const map = new cv.Mat()
    let loc = { x: -1, y: -1 }
    const bareTemplate = () => {
      cv.matchTemplate(image, templ, map, cv.TM_CCOEFF_NORMED)
      loc = cv.minMaxLoc(map).maxLoc
    }
    const ops: Record<string, { tool: () => unknown; writes: boolean; bare?: () => void }> = {
      grey: { tool: () => tools.cvtColor(work), writes: true },
      threshold: { tool: () => tools.binaryThreshold(work), writes: true },
      template: { tool: () => tools.findImg(work, template, 60), writes: false, bare: bareTemplate },
      find_color_absent: { tool: () => tools.findColor(work, params.absentColor, params.similarity), writes: false },
      find_multi_colors: {
        tool: () => tools.findMultiColors(work, params.anchor, params.offsets, params.multiSimilarity),
        writes: false,
      },
      del_background: {
        tool: () => tools.delBackground(work, params.backgroundColors, params.backgroundSimilarity),
        writes: true,
      },
      swap: { tool: () => tools.swapColor(work, params.swapA, params.swapB), writes: true },
    }
    const out: Record<string, { tool: number; read: number; result: string }> = {}
    const bare: number[] = []
    try {
      for (const [name, op] of Object.entries(ops)) {
        const toolMs: number[] = []
        const floorMs: number[] = []
        let result = ''
        for (let i = 0; i < runs + 1; i++) {
          reset()
          readAll()
          let answer: unknown
          const ms = time(() => (answer = op.tool()))
          // An edit answers the pixels it wrote; its result is what the canvas then holds.
          result = op.writes ? digest(readAll().data) : JSON.stringify(answer ?? null)
          reset()
          readAll()
          const floor = time(() => {
            const img = readAll()
            if (name === 'template') context2d(template).getImageData(0, 0, t.width, t.height)
            if (op.writes) ctx.putImageData(img, 0, 0)
          })
          const bareMs = op.bare ? time(op.bare) : 0
          if (i > 0) {
            toolMs.push(ms)
            floorMs.push(floor)
            if (op.bare) bare.push(bareMs)
          }
        }
        out[name] = { tool: median(toolMs), read: median(floorMs), result }
      }
    } finally {
      image.delete()
      templ.delete()
      map.delete()
    }
    return { ops: out, templateWasm: median(bare), templateWasmLoc: [loc.x, loc.y] }
  },

  /** Pointer moves through the store: one pixel read and the magnifier redraw each. */
  pointer(moves: number) {
    const log = { info() {}, warn() {}, error() {} }
    const store = new ImageStore({
      devices: { getCurrentDevice: () => null },
      log,
      cvTools: tools,
      dialog: { open: async () => null, save: async () => null },
      fs: { readFile: async () => new Uint8Array(), writeFile: async () => {} },
      decodeImage: async () => Promise.reject(new Error('unused')),
      makeNodeAnalyzer: () => null,
    })
    const main = document.createElement('canvas')
    store.initCanvas(main)
    store.initFangdaCanvas(document.getElementById('lens') as HTMLCanvasElement)
    store.loadImageToCanvas(source as HTMLCanvasElement)
    const ms: number[] = []
    for (let i = 0; i < moves; i++) {
      const x = (i * 37) % source.width
      const y = (i * 91) % source.height
      ms.push(time(() => store.onCanvasMouseMove2(x, y)))
    }
    return { p95: p95(ms.slice(20)), median: median(ms.slice(20)), lens: [store.fangdaCanvas!.width, store.fangdaCanvas!.height] }
  },
}

addOpenCvScript()
;(window as unknown as { imageBench: typeof api }).imageBench = api
