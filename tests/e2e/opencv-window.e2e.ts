import { readdirSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { logRowsIn } from './support/logRows'
import { probeFixture } from './support/probeFixture'

// OpenCV in the real WebKitGTK window: the application adds the script after its
// first frame, and its readiness wait leaves the module on the global.

const DIST = fileURLToPath(new URL('../../build/ui-dist/assets/', import.meta.url))
const sdkChunk = readdirSync(DIST).find((f) => /^sdk-[\w-]+\.js$/.test(f))

const probe = probeFixture()

const inspect = (sdkPath: string | null) => `
  const scriptShown = () => !!document.querySelector('script[src="/opencv.js"]')
  // What the script first puts on the global, before the readiness wait replaces it.
  let first
  let current
  Object.defineProperty(window, 'cv', {
    configurable: true,
    get: () => current,
    set(value) {
      if (first === undefined) first = value && typeof value.then === 'function' ? 'promise' : typeof value
      current = value
    },
  })
  onPage('DOMContentLoaded', async () => {
    const out = { atStart: scriptShown() }
    await until(() => window.PAGE_LOADED, 20000, 'the page')
    out.atMount = scriptShown()
    // Not ready in time is an answer the test checks, not a failure of the script.
    out.ready = await until(() => window.cv && typeof window.cv.Mat === 'function', 30000).then(
      () => true,
      () => false,
    )
    out.added = scriptShown()
    if (out.ready) {
      const canvas = document.createElement('canvas')
      canvas.width = 5
      canvas.height = 2
      const ctx = canvas.getContext('2d', { willReadFrequently: true })
      ctx.fillStyle = 'rgb(200, 100, 50)'
      ctx.fillRect(0, 0, 5, 2)
      const mat = window.cv.matFromImageData(ctx.getImageData(0, 0, 5, 2))
      out.mat = [mat.rows, mat.cols, mat.type() === window.cv.CV_8UC4, Array.from(mat.data.slice(0, 4))]
      const grey = new window.cv.Mat()
      window.cv.cvtColor(mat, grey, window.cv.COLOR_RGBA2GRAY)
      out.grey = [grey.channels(), grey.data[0]]
      grey.delete()
      mat.delete()
      out.first = first
      const sdkPath = ${JSON.stringify(sdkPath)}
      if (sdkPath) {
        try {
          // A page script has no base of its own: name the chunk by its whole address.
          const sdk = await import(new URL(sdkPath, location.href).href)
          const image = new sdk.TavImageInfoJs(canvas, null)
          const m = image._getCvMat()
          out.sdkMat = [m.rows, m.cols, image._getCvMat() === m]
          image.releaseResource()
        } catch (e) {
          out.sdkError = String(e && e.message ? e.message : e)
        }
      }
    }
    const logRows = ${logRowsIn.toString()}
    const timedOut = (await logRows()).some((e) => e.text.includes('加载超时'))
    out.timedOut = timedOut
    await report(out)
  })
`

describe('OpenCV in the real window', () => {
  it('the script comes after mount, the wait leaves the module on the global, and it reads a canvas', async () => {
    probe.start(inspect(null))
    const data = await probe.report(60_000)
    // Grey of rgb(200, 100, 50): 0.299 · 200 + 0.587 · 100 + 0.114 · 50 = 124.
    expect(data).toEqual({
      atStart: false,
      atMount: false,
      ready: true,
      added: true,
      mat: [2, 5, true, [200, 100, 50, 255]],
      grey: [1, 124],
      first: 'promise',
      timedOut: false,
    })
    expect(await probe.stop()).toBe(0)
  })

  it('the SDK chunk, loaded in the window, reads its picture with _getCvMat', async () => {
    expect(sdkChunk, 'the UI build has no SDK chunk').toBeDefined()
    probe.start(inspect(`/assets/${sdkChunk}`))
    const data = await probe.report(60_000)
    expect(data.sdkError).toBeUndefined()
    expect(data).toMatchObject({ ready: true, sdkMat: [2, 5, true] })
    expect(await probe.stop()).toBe(0)
  })
})
