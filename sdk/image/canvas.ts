// The page's canvas: an element when there is a document (the tool's web view),
// otherwise an OffscreenCanvas (workers).

export type SdkCanvas = HTMLCanvasElement | OffscreenCanvas
export type SdkContext2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D

export function makeCanvas(width: number, height: number): SdkCanvas {
  if (typeof document !== 'undefined') {
    const canvas = document.createElement('canvas')
    canvas.width = width
    canvas.height = height
    return canvas
  }
  return new OffscreenCanvas(width, height)
}

// Pixels are read back often (colour picking, OpenCV), so ask for a CPU canvas.
export function context2d(canvas: SdkCanvas): SdkContext2D | null {
  return canvas.getContext('2d', { willReadFrequently: true }) as SdkContext2D | null
}

export function drawnCanvas(source: CanvasImageSource, width: number, height: number): SdkCanvas {
  const canvas = makeCanvas(width, height)
  const ctx = context2d(canvas)
  if (!ctx) throw new Error('无法获取canvas上下文')
  ctx.drawImage(source, 0, 0)
  return canvas
}
