// A bare page for the browser suites and the benchmark: connects a device object
// to a simulated phone and exposes what the tests drive, on window.sdkPage.
import { SendInterface, WsConn } from '../../../link/index.ts'
import { InitConfig, RunModel, TavAndroid, type TavImageInfoJs } from '../../../sdk/index.ts'

interface Pixel {
  x: number
  y: number
  rgba: number[]
}

let android: TavAndroid | undefined

function link(url: string) {
  return new SendInterface(WsConn.connect(url))
}

function device(): TavAndroid {
  if (!android) throw new Error('not connected')
  return android
}

function pixels(image: TavImageInfoJs, points: [number, number][]): Pixel[] {
  const ctx = image.canvas.getContext('2d') as CanvasRenderingContext2D
  return points.map(([x, y]) => ({ x, y, rgba: [...ctx.getImageData(x, y, 1, 1).data] }))
}

const api = {
  /** Resolves once the phone has logged in on both links. */
  connect(base: string, links: ('sys' | 'app')[] = ['sys', 'app']): Promise<void> {
    const sys = links.includes('sys') ? link(base + '/wsSys') : undefined
    const app = links.includes('app') ? link(base + '/wsApp') : undefined
    android = new TavAndroid(new InitConfig(RunModel.model_adb, app, sys))
    if (!sys || !app) return Promise.resolve()
    return new Promise((resolve) => android!.onAppAndSysCreate(() => resolve()))
  },
  async screenshot(rect: number[] = [], points: [number, number][] = []) {
    const image = await device().image.getImg(...rect)
    return { width: image.getWidth(), height: image.getHeight(), kind: image.canvas.constructor.name, pixels: pixels(image, points) }
  },
  async base64() {
    const image = await device().image.getImg()
    return await image.getBase64()
  },
  async loadBase64(base64: string, points: [number, number][]) {
    const image = await device().image.loadImgByBase64(base64)
    return { width: image.getWidth(), height: image.getHeight(), pixels: pixels(image, points) }
  },
  async loadUrl(url: string) {
    try {
      const image = await device().image.loadImgByUrl(url)
      return { width: image.getWidth(), height: image.getHeight() }
    } catch (err) {
      return (err as Error).message
    }
  },
  async loadBroken(): Promise<string> {
    try {
      await device().image.loadImg(Uint8Array.of(1, 2, 3))
      return 'loaded'
    } catch (err) {
      return (err as Error).message
    }
  },
  /** OpenCV's matrix of a screenshot: kept until released, then made anew. */
  async cvMat() {
    await loadOpenCv()
    const image = await device().image.getImg()
    const first = image._getCvMat() as unknown as { rows: number; cols: number; channels(): number }
    const shape = { rows: first.rows, cols: first.cols, channels: first.channels() }
    const again = image._getCvMat()
    image.releaseResource()
    const third = image._getCvMat()
    const result = { ...shape, sameWhileKept: (first as unknown) === again, newAfterRelease: third !== (first as unknown) }
    image.releaseResource()
    return result
  },
  /**
   * Times getImg against the same bytes fetched over a bare WebSocket and decoded,
   * alternating the two so that a busy machine slows both alike. The device must be
   * connected over its sys link only: the bare socket takes the app link.
   */
  async bench(base: string, runs: number, warmup: number) {
    const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
    const ws = new WebSocket(base + '/wsApp')
    ws.binaryType = 'arraybuffer'
    await new Promise((resolve, reject) => {
      ws.onopen = resolve
      ws.onerror = reject
    })
    const sdk: number[] = []
    const bare: number[] = []
    const fetchOnly: number[] = []
    let bytes = 0
    for (let i = 0; i < warmup + runs; i++) {
      let t0 = performance.now()
      await device().image.getImg()
      if (i >= warmup) sdk.push(performance.now() - t0)

      t0 = performance.now()
      const jpeg = await bareScreenshot(ws, i + 1)
      const fetched = performance.now() - t0
      const bitmap = await createImageBitmap(new Blob([jpeg as BlobPart], { type: 'image/jpeg' }))
      bitmap.close()
      bytes = jpeg.length
      if (i >= warmup) {
        bare.push(performance.now() - t0)
        fetchOnly.push(fetched)
      }
    }
    ws.close()
    return { sdk: median(sdk), bare: median(bare), fetch: median(fetchOnly), bytes }
  },
}

// The OpenCV script defines `cv` as a promise of the module; the SDK wants the module.
async function loadOpenCv(): Promise<void> {
  const w = window as unknown as { cv?: unknown }
  if (w.cv && typeof (w.cv as { Mat?: unknown }).Mat === 'function') return
  await new Promise((resolve, reject) => {
    const script = document.createElement('script')
    script.src = '/opencv.js'
    script.onload = resolve
    script.onerror = () => reject(new Error('opencv.js failed to load'))
    document.head.appendChild(script)
  })
  w.cv = await (w.cv as Promise<unknown>)
}

// One binary request frame (kind 1, full screen, quality 100); frames other than
// its reply (the phone's own logins) are skipped.
function bareScreenshot(ws: WebSocket, callId: number): Promise<Uint8Array> {
  const frame = new Uint8Array([9, 0, 0, 0, 53, callId, 0, 0, 0, 1, 0xff, 0xff, 100])
  return new Promise((resolve) => {
    let buffer: Uint8Array = new Uint8Array(0)
    ws.onmessage = (event) => {
      const chunk = new Uint8Array(event.data as ArrayBuffer)
      buffer = buffer.length === 0 ? chunk : concat([buffer, chunk], buffer.length + chunk.length)
      while (buffer.length >= 4) {
        const view = new DataView(buffer.buffer, buffer.byteOffset, buffer.byteLength)
        const end = 4 + view.getUint32(0, true)
        if (buffer.length < end) return
        if (buffer[4] === 54 && view.getUint32(5, true) === callId) {
          resolve(buffer.subarray(13, end))
          return
        }
        buffer = buffer.subarray(end)
      }
    }
    ws.send(frame)
  })
}

function concat(chunks: Uint8Array[], size: number): Uint8Array {
  const out = new Uint8Array(size)
  let at = 0
  for (const c of chunks) {
    out.set(c, at)
    at += c.length
  }
  return out
}

;(window as unknown as { sdkPage: typeof api }).sdkPage = api
