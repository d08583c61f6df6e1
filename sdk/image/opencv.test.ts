import { createRequire } from 'node:module'
import { beforeEach, describe, expect, it, vi } from 'vitest'
import type { SdkCanvas } from './canvas.ts'
import type { TavAndroid } from '../device/tavAndroid.ts'

// The real web build, as the page's script leaves it: a Promise of the module.
const loadRealOpenCv = () => createRequire(import.meta.url)('opencv-js-wasm/opencv.js') as Promise<unknown>

// Each case gets fresh module state: nothing kept, no wait running.
async function fresh() {
  vi.resetModules()
  const loader = await import('./opencv.ts')
  const { TavImageInfoJs } = await import('./tavImageInfo.ts')
  return { ...loader, TavImageInfoJs }
}

const delay = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms))

function canvas(width: number, height: number): SdkCanvas {
  const data = new Uint8ClampedArray(width * height * 4).map((_, i) => i % 256)
  return { width, height, getContext: () => ({ getImageData: () => ({ width, height, data }) }) } as unknown as SdkCanvas
}

class FakeMat {}
const fakeModule = () => ({ Mat: FakeMat })

beforeEach(() => {
  delete (globalThis as { cv?: unknown }).cv
})

describe('waitForOpenCv', () => {
  it('a Promise that appears late: resolves with the module, puts it on the global, and _getCvMat works', async () => {
    const { waitForOpenCv, TavImageInfoJs } = await fresh()
    const image = new TavImageInfoJs(canvas(3, 2), {} as TavAndroid)
    expect(() => image._getCvMat()).toThrow('OpenCV尚未加载完成')
    setTimeout(() => ((globalThis as { cv?: unknown }).cv = loadRealOpenCv()), 30)
    const cv = (await waitForOpenCv({ pollMs: 10 })) as unknown as Record<string, any>
    expect((globalThis as { cv?: unknown }).cv).toBe(cv)
    const mat = image._getCvMat() as unknown as { rows: number; cols: number; type(): number; data: Uint8Array }
    expect([mat.rows, mat.cols, mat.type() === cv.CV_8UC4]).toEqual([2, 3, true])
    expect([...mat.data.slice(0, 6)]).toEqual([0, 1, 2, 3, 4, 5])
    expect(image._getCvMat()).toBe(mat)
    image.releaseResource()
    const again = image._getCvMat()
    expect(again).not.toBe(mat)
    image.releaseResource()
  }, 20_000)

  it('three callers share one wait and one look at the Promise', async () => {
    const { waitForOpenCv } = await fresh()
    const module = fakeModule()
    const then = vi.fn((resolve: (m: unknown) => void) => setTimeout(() => resolve(module), 20))
    const global = { cv: { then } as unknown }
    const waits = [waitForOpenCv({ global }), waitForOpenCv({ global }), waitForOpenCv({ global })]
    expect(new Set(waits).size).toBe(1)
    expect(await Promise.all(waits)).toEqual([module, module, module])
    expect(then).toHaveBeenCalledTimes(1)
    expect(global.cv).toBe(module)
    expect(await waitForOpenCv({ global })).toBe(module)
  })

  it('past the limit: one log line, every caller rejected; a later call waits anew', async () => {
    const { waitForOpenCv } = await fresh()
    const global: { cv?: unknown } = {}
    const log = vi.fn()
    const waits = [1, 2, 3].map(() => waitForOpenCv({ global, log, timeoutMs: 40, pollMs: 5 }))
    for (const wait of waits) await expect(wait).rejects.toThrow('OpenCV.js 加载超时（30秒）')
    expect(log.mock.calls).toEqual([['OpenCV.js 加载超时（30秒）']])
    const later = waitForOpenCv({ global, log, timeoutMs: 1000, pollMs: 5 })
    expect(later).not.toBe(waits[0])
    await delay(20)
    const module = fakeModule()
    global.cv = Promise.resolve(module)
    expect(await later).toBe(module)
    expect(log).toHaveBeenCalledTimes(1)
  })

  it('a module that arrives after the limit is still kept, for synchronous readers', async () => {
    const { waitForOpenCv, openCvModule } = await fresh()
    const module = fakeModule()
    const global = { cv: new Promise((resolve) => setTimeout(() => resolve(module), 40)) as unknown }
    await expect(waitForOpenCv({ global, log: () => {}, timeoutMs: 10 })).rejects.toThrow('OpenCV.js 加载超时（30秒）')
    await delay(60)
    expect(global.cv).toBe(module)
    expect(openCvModule(global)).toBe(module)
  })

  it.each<[string, () => unknown, string]>([
    ['a rejected Promise (the build aborted)', () => Promise.reject(new Error('Aborted(CompileError: wasm validation error)')), 'OpenCV.js 加载失败：Aborted(CompileError: wasm validation error)'],
    ['a rejection that is a bare text', () => Promise.reject('out of memory'), 'OpenCV.js 加载失败：out of memory'],
    ['a module without its matrix type', () => Promise.resolve({ imread() {} }), 'OpenCV.js 已加载，但没有矩阵类型 cv.Mat'],
  ])('%s rejects with its reason', async (_name, cv, message) => {
    const { waitForOpenCv } = await fresh()
    const log = vi.fn()
    await expect(waitForOpenCv({ global: { cv: cv() }, log })).rejects.toThrow(message)
    expect(log).not.toHaveBeenCalled()
  })

  it('a module already on the global, or one that finishes setting itself up, needs no Promise', async () => {
    const { waitForOpenCv, openCvModule } = await fresh()
    const building: { Mat?: unknown } = {}
    const global = { cv: building as unknown }
    expect(openCvModule(global)).toBeUndefined()
    const wait = waitForOpenCv({ global, pollMs: 5 })
    await delay(20)
    building.Mat = FakeMat
    expect(await wait).toBe(building)
    expect(openCvModule()).toBe(building)
  })
})
