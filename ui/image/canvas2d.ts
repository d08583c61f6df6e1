// Canvas access for the image tool. Every canvas here is read back often, so
// the first getContext asks for a CPU-backed one; later calls get the same context.
import { makeCanvas } from '@sdk/image/canvas.ts'

export type PixelCanvas = HTMLCanvasElement | OffscreenCanvas
export type PixelContext = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D

export function context2d(canvas: PixelCanvas): PixelContext {
  const ctx = canvas.getContext('2d', { willReadFrequently: true }) as PixelContext | null
  if (!ctx) throw new Error('无法获取canvas上下文')
  return ctx
}

/** The whole canvas as RGBA bytes (one read). */
export function readCanvas(canvas: PixelCanvas): ImageData {
  return context2d(canvas).getImageData(0, 0, canvas.width, canvas.height)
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
