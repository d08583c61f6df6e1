import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { splitOpenCv, WASM_FILE, type SplitOpenCv } from '../../tools/vite/opencvSplit.ts'
import type { CvMat, CvModule } from '../../ui/image/opencvModule.ts'
import { loadNodeOpenCv } from '../../ui/image/testing/nodeOpenCv.ts'

// The split build the UI serves against the npm build it comes from: the same
// results for grey, adaptive threshold and template matching on the fixtures.

const require = createRequire(import.meta.url)
const npmPath = require.resolve('opencv-js-wasm/opencv.js')
const npmText = readFileSync(npmPath, 'utf8')

const fixtureDir = new URL('../fixtures/image/', import.meta.url)
const fixture = (name: string) => new Uint8Array(readFileSync(new URL(name, fixtureDir)))
const values = JSON.parse(readFileSync(new URL('values.json', fixtureDir), 'utf8'))

type Answer = { status?: number; type: string }

/** Runs the split script as the page would, its WebAssembly answered by a stand-in `fetch`. */
function runSplit(split: SplitOpenCv, answer: Answer): { cv: Promise<CvModule>; asked: string[] } {
  const asked: string[] = []
  vi.stubGlobal('fetch', async (url: string) => {
    asked.push(url)
    return new Response(answer.status && answer.status !== 200 ? 'missing' : split.wasm, {
      status: answer.status ?? 200,
      headers: { 'Content-Type': answer.type },
    })
  })
  const module = { exports: {} as unknown }
  // `Module` is a parameter so this instance does not share the global one the npm build left.
  new Function('module', 'exports', 'require', '__filename', '__dirname', 'Module', split.script)(
    module,
    module.exports,
    require,
    npmPath,
    npmPath.replace(/\/[^/]*$/, ''),
    undefined,
  )
  return { cv: module.exports as Promise<CvModule>, asked }
}

/**
 * A stand-in `Worker` for the page's worker: runs the blob's script in a scope of its
 * own, its messages going both ways a turn later. `failing` makes its start throw.
 */
function stubWorker({ failing = false } = {}): { started: string[] } {
  const blobs = new Map<string, Blob>()
  const started: string[] = []
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    const url = `blob:test/${blobs.size}`
    blobs.set(url, blob as Blob)
    return url
  })
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void blobs.delete(url))
  vi.stubGlobal(
    'Worker',
    class {
      onmessage: ((e: { data: unknown }) => void) | null = null
      onerror: ((e: unknown) => void) | null = null
      private readonly scope: Promise<(e: { data: unknown }) => void>
      constructor(url: string) {
        if (failing) throw new Error('workers are off')
        started.push(url)
        const blob = blobs.get(url)
        if (!blob) throw new Error(`no blob at ${url}`)
        const post = (data: unknown) => setTimeout(() => this.onmessage?.({ data }))
        this.scope = blob.text().then((text) => new Function('postMessage', `var onmessage;\n${text}\nreturn onmessage`)(post))
      }
      postMessage(data: unknown) {
        void this.scope.then((handler) => handler({ data }))
      }
      terminate() {}
    },
  )
  return { started }
}

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

let split: SplitOpenCv
let npm: CvModule

beforeAll(async () => {
  split = splitOpenCv(npmText)
  npm = await loadNodeOpenCv()
})

/** Grey, adaptive threshold, template score maps and best places, as bytes and numbers. */
function outputs(cv: CvModule) {
  const mats: CvMat[] = []
  const keep = <T extends CvMat>(m: T) => (mats.push(m), m)
  const rgba = (bytes: Uint8Array, width: number, height: number) => {
    const m = keep(new cv.Mat(height, width, cv.CV_8UC4))
    m.data.set(bytes)
    return m
  }
  try {
    const picture = rgba(fixture('pattern.rgba'), values.width, values.height)
    const grey = keep(new cv.Mat())
    cv.cvtColor(picture, grey, cv.COLOR_RGBA2GRAY)
    const threshold = keep(new cv.Mat())
    cv.adaptiveThreshold(grey, threshold, 255, cv.ADAPTIVE_THRESH_GAUSSIAN_C, cv.THRESH_BINARY, 51, 3)
    const back = keep(new cv.Mat())
    cv.cvtColor(threshold, back, cv.COLOR_GRAY2RGBA)
    const searches = ['cut', 'disturbed'].map((name) => {
      const templ = rgba(fixture(`${name}.rgba`), values[name].width, values[name].height)
      const map = keep(new cv.Mat())
      cv.matchTemplate(picture, templ, map, cv.TM_CCOEFF_NORMED)
      const { maxVal, maxLoc } = cv.minMaxLoc(map)
      return { map: Array.from(map.data), rows: map.rows, cols: map.cols, maxVal, maxLoc: { x: maxLoc.x, y: maxLoc.y } }
    })
    return { grey: Array.from(grey.data), threshold: Array.from(threshold.data), back: Array.from(back.data), searches }
  } finally {
    for (const m of mats) m.delete()
  }
}

describe('the split OpenCV build', () => {
  it('leaves a classic script with no embedded WebAssembly, and the bytes as a module of their own', () => {
    expect(split.script.length).toBeLessThan(npmText.length / 20)
    expect(split.script).not.toMatch(/[A-Za-z0-9+/]{10000}/)
    expect(WebAssembly.validate(split.wasm)).toBe(true)
  })

  it('gives the same grey, threshold and template results as the npm build', async () => {
    const { cv, asked } = runSplit(split, { type: 'application/wasm' })
    const module = await cv
    expect(asked).toEqual([WASM_FILE])
    const theirs = outputs(npm)
    expect(theirs.grey).toEqual(Array.from(fixture('pattern.grey')))
    expect(outputs(module)).toEqual(theirs)
  }, 120_000)

  // The page compiles in a worker where it can start one, else itself; either way the
  // same module, and the same failure.
  const WAYS = [
    { way: 'a worker', worker: true, failing: false },
    { way: 'the page, its worker failing to start', worker: true, failing: true },
    { way: 'the page, with no workers', worker: false, failing: false },
  ]

  it.each(WAYS)('compiles in $way and greys as the npm build does', async ({ worker, failing }) => {
    const workers = worker ? stubWorker({ failing }) : { started: [] }
    const { cv, asked } = runSplit(split, { type: 'application/wasm' })
    const module = await cv
    expect(asked).toEqual([WASM_FILE])
    expect(workers.started).toHaveLength(worker && !failing ? 1 : 0)
    expect(outputs(module).grey).toEqual(Array.from(fixture('pattern.grey')))
  }, 120_000)

  it.each(WAYS)('a WebAssembly request that fails in $way rejects the global promise with the address', async ({ worker, failing }) => {
    if (worker) stubWorker({ failing })
    const { cv } = runSplit(split, { status: 404, type: 'text/plain' })
    await expect(cv).rejects.toThrow(`无法加载 ${WASM_FILE}：HTTP 404`)
  })

  it.each([
    { change: 'a second WebAssembly literal', edit: (t: string) => t + 'wasmBinaryFile="data:application/octet-stream;base64,AGFzbQ=="' },
    { change: 'no invoker builder', edit: (t: string) => t.replace('function craftInvokerFunction(', 'function craftInvoker(') },
    { change: 'no factory call', edit: (t: string) => t.replace('return cv(Module);', 'return cv();') },
  ])('refuses an npm build with $change', ({ edit }) => {
    expect(() => splitOpenCv(edit(npmText))).toThrow(/the npm build changed/)
  })
})
