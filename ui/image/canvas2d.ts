// Canvas access for the image tool. Every canvas here is read back often, so
// the first getContext asks for a CPU-backed one; later calls get the same context.
//
// Reading a whole screenshot-sized canvas costs tens of milliseconds, so the
// last whole read of each canvas is kept until something draws on it: the
// context's drawing calls and the canvas's size setters drop it.
import { makeCanvas } from '@sdk/image/canvas.ts'

export type PixelCanvas = HTMLCanvasElement | OffscreenCanvas
export type PixelContext = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D

/** The context calls that change pixels (path building and state changes do not). */
export const DRAWING_CALLS = [
  'clearRect',
  'fillRect',
  'strokeRect',
  'fill',
  'stroke',
  'fillText',
  'strokeText',
  'drawImage',
  'putImageData',
  'drawFocusIfNeeded',
  'reset',
] as const

const lastRead = new WeakMap<PixelCanvas, ImageData>()
const watched = new WeakSet<object>()

function findSetter(target: object, key: string): PropertyDescriptor | undefined {
  for (let o: object | null = target; o; o = Object.getPrototypeOf(o)) {
    const d = Object.getOwnPropertyDescriptor(o, key)
    if (d) return d.set ? d : undefined
  }
  return undefined
}

/** Makes every drawing call on `ctx`, and every size change of `canvas`, drop the kept read. */
function watchDrawing(canvas: PixelCanvas, ctx: PixelContext): void {
  if (watched.has(ctx)) return
  watched.add(ctx)
  const drop = () => lastRead.delete(canvas)
  const calls = ctx as unknown as Record<string, unknown>
  for (const name of DRAWING_CALLS) {
    const draw = calls[name]
    if (typeof draw !== 'function') continue
    Object.defineProperty(ctx, name, {
      configurable: true,
      writable: true,
      value: function (this: unknown, ...args: unknown[]) {
        drop()
        return draw.apply(this, args)
      },
    })
  }
  if (watched.has(canvas)) return
  watched.add(canvas)
  // Setting either size clears the canvas; an off-screen one is cleared when its bitmap is taken.
  for (const key of ['width', 'height']) {
    const size = findSetter(canvas, key)
    if (!size) continue
    Object.defineProperty(canvas, key, {
      configurable: true,
      enumerable: true,
      get(this: PixelCanvas) {
        return size.get!.call(this)
      },
      set(this: PixelCanvas, value: number) {
        drop()
        size.set!.call(this, value)
      },
    })
  }
  const transfer = (canvas as unknown as Record<string, unknown>).transferToImageBitmap
  if (typeof transfer === 'function')
    Object.defineProperty(canvas, 'transferToImageBitmap', {
      configurable: true,
      writable: true,
      value: function (this: unknown, ...args: unknown[]) {
        drop()
        return transfer.apply(this, args)
      },
    })
}

export function context2d(canvas: PixelCanvas): PixelContext {
  const ctx = canvas.getContext('2d', { willReadFrequently: true }) as PixelContext | null
  if (!ctx) throw new Error('无法获取canvas上下文')
  watchDrawing(canvas, ctx)
  return ctx
}

/** The kept whole read of the canvas, read anew when something drew since. */
function wholeRead(canvas: PixelCanvas): { pixels: ImageData } {
  const ctx = context2d(canvas)
  let pixels = lastRead.get(canvas)
  if (!pixels || pixels.width !== canvas.width || pixels.height !== canvas.height) {
    pixels = ctx.getImageData(0, 0, canvas.width, canvas.height)
    lastRead.set(canvas, pixels)
  }
  return { pixels }
}

/** The whole canvas as RGBA bytes: a copy of its own, which the caller may change. */
export function readCanvas(canvas: PixelCanvas): ImageData {
  const { width, height, data } = wholeRead(canvas).pixels
  const bytes = new Uint8ClampedArray(data)
  // Node (the unit suites) has no ImageData; any record of the same shape serves there.
  return typeof ImageData === 'function' ? new ImageData(bytes, width, height) : ({ data: bytes, width, height } as ImageData)
}

/** The whole canvas as RGBA bytes, shared with later reads: the caller must not change it. */
export function viewCanvas(canvas: PixelCanvas): Readonly<ImageData> {
  return wholeRead(canvas).pixels
}

/** A blank canvas of the page's kind (an element with a document, else off-screen). */
export const createCanvas: (width: number, height: number) => PixelCanvas = makeCanvas

export type CanvasFactory = (width: number, height: number) => PixelCanvas

/** A new canvas holding a copy of `source` at its own size. */
export function copyCanvas(source: PixelCanvas, makeCanvas: CanvasFactory = createCanvas): PixelCanvas {
  const copy = makeCanvas(source.width, source.height)
  context2d(copy).drawImage(source, 0, 0)
  return copy
}
