// Canvas access for the image tool. Every canvas here is read back often, so
// the first getContext asks for a CPU-backed one; later calls get the same context.
//
// Reading a whole screenshot-sized canvas costs tens of milliseconds, so the
// last whole read of a canvas is kept until something draws on it: the
// context's drawing calls and the canvas's size setters drop it. Only the few
// latest reads are kept. A canvas known to hold exactly another one's pixels (a
// copy, or the main canvas showing a step) reads as that one, and pixels just
// written whole into a canvas can stand as its read.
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
/** The canvases whose reads are kept, oldest first; at most KEPT_READS. */
const kept: PixelCanvas[] = []
const KEPT_READS = 3
// A canvas that holds exactly the pixels of another, until either is drawn on.
const sameAs = new WeakMap<PixelCanvas, PixelCanvas>()
const copiesOf = new WeakMap<PixelCanvas, Set<PixelCanvas>>()
const watched = new WeakSet<object>()

function keepRead(canvas: PixelCanvas, pixels: ImageData): void {
  forgetRead(canvas)
  lastRead.set(canvas, pixels)
  kept.push(canvas)
  if (kept.length > KEPT_READS) lastRead.delete(kept.shift()!)
}

function forgetRead(canvas: PixelCanvas): void {
  lastRead.delete(canvas)
  const at = kept.indexOf(canvas)
  if (at >= 0) kept.splice(at, 1)
}

function unlink(copy: PixelCanvas): void {
  const source = sameAs.get(copy)
  if (!source) return
  sameAs.delete(copy)
  copiesOf.get(source)?.delete(copy)
}

/** The canvas's pixels change: its kept read goes, and so do the links of it and to it. */
function changed(canvas: PixelCanvas): void {
  forgetRead(canvas)
  unlink(canvas)
  const copies = copiesOf.get(canvas)
  if (!copies) return
  for (const copy of copies) sameAs.delete(copy)
  copies.clear()
}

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
  const drop = () => changed(canvas)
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

const sameSize = (a: { width: number; height: number }, b: { width: number; height: number }) =>
  a.width === b.width && a.height === b.height

/** The kept whole read of the canvas, read anew when something drew since. */
function wholeRead(canvas: PixelCanvas): { pixels: ImageData } {
  const ctx = context2d(canvas)
  const source = sameAs.get(canvas)
  if (source && sameSize(source, canvas)) return wholeRead(source)
  let pixels = lastRead.get(canvas)
  if (!pixels || !sameSize(pixels, canvas)) {
    pixels = ctx.getImageData(0, 0, canvas.width, canvas.height)
    keepRead(canvas, pixels)
  }
  return { pixels }
}

/** Declares that `copy` now holds exactly the pixels of `source`: it reads as `source` until either is drawn on. */
export function holdsSamePixels(copy: PixelCanvas, source: PixelCanvas): void {
  context2d(copy)
  context2d(source)
  // A link back to `copy` would make a loop: the two already read alike.
  for (let s: PixelCanvas | undefined = source; s; s = sameAs.get(s)) if (s === copy) return
  unlink(copy)
  sameAs.set(copy, source)
  let copies = copiesOf.get(source)
  if (!copies) copiesOf.set(source, (copies = new Set()))
  copies.add(copy)
}

/**
 * Keeps `pixels`, just written whole into `canvas` at (0, 0), as its read. Only opaque
 * pixels read back exactly as written (the canvas keeps colours premultiplied by alpha);
 * others are left to be read. `opaque`: the caller made every alpha 255, so none is checked.
 */
export function keepWritten(canvas: PixelCanvas, pixels: ImageData, opaque = false): void {
  context2d(canvas)
  if (!sameSize(pixels, canvas)) return
  const { data } = pixels
  if (!opaque) for (let i = 3; i < data.length; i += 4) if (data[i] !== 255) return
  unlink(canvas)
  keepRead(canvas, pixels)
}

/** Reads the canvas now, if its read is not kept, so that a later read finds it. */
export function warmRead(canvas: PixelCanvas): void {
  wholeRead(canvas)
}

export function imageData(bytes: Uint8ClampedArray<ArrayBuffer>, width: number, height: number): ImageData {
  // Node (the unit suites) has no ImageData; any record of the same shape serves there.
  return typeof ImageData === 'function' ? new ImageData(bytes, width, height) : ({ data: bytes, width, height } as ImageData)
}

/** The whole canvas as RGBA bytes: a copy of its own, which the caller may change. */
export function readCanvas(canvas: PixelCanvas): ImageData {
  const { width, height, data } = wholeRead(canvas).pixels
  return imageData(new Uint8ClampedArray(data), width, height)
}

/** The kept whole read of the canvas or of the one it holds the pixels of, without reading. */
function keptRead(canvas: PixelCanvas): ImageData | undefined {
  const source = sameAs.get(canvas)
  if (source && sameSize(source, canvas)) return keptRead(source)
  const pixels = lastRead.get(canvas)
  return pixels && sameSize(pixels, canvas) ? pixels : undefined
}

/**
 * A rectangle of the canvas as RGBA bytes of its own, transparent black beyond the
 * canvas: cut from the kept whole read when there is one, else read.
 */
export function readRect(canvas: PixelCanvas, x: number, y: number, width: number, height: number): ImageData {
  const whole = keptRead(canvas)
  if (!whole) return context2d(canvas).getImageData(x, y, width, height) as ImageData
  const out = new Uint8ClampedArray(width * height * 4)
  const left = Math.max(0, x)
  const right = Math.min(whole.width, x + width)
  for (let row = 0; row < height && left < right; row++) {
    const sy = y + row
    if (sy < 0 || sy >= whole.height) continue
    const from = (sy * whole.width + left) * 4
    out.set(whole.data.subarray(from, from + (right - left) * 4), (row * width + left - x) * 4)
  }
  return imageData(out, width, height)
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
  holdsSamePixels(copy, source)
  return copy
}

/** A new canvas holding `pixels` at their size. */
export function canvasOf(pixels: ImageData, makeCanvas: CanvasFactory = createCanvas): PixelCanvas {
  const canvas = makeCanvas(pixels.width, pixels.height)
  context2d(canvas).putImageData(pixels, 0, 0)
  keepWritten(canvas, pixels)
  return canvas
}
