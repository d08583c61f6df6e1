import { describe, expect, it } from 'vitest'
import { DRAWING_CALLS, context2d, readCanvas, viewCanvas, type PixelCanvas } from './canvas2d'
import { FakeCanvas } from './testing/fakeCanvas'

// A canvas whose every drawing call paints all of it in a new shade, and that
// counts its whole reads.
class ShadeContext {
  shade = 1
  reads = 0
  constructor(readonly canvas: ShadeCanvas) {}
  getImageData(_x: number, _y: number, width: number, height: number) {
    this.reads++
    return { data: new Uint8ClampedArray(width * height * 4).fill(this.shade), width, height }
  }
}
for (const name of DRAWING_CALLS)
  (ShadeContext.prototype as unknown as Record<string, unknown>)[name] = function (this: ShadeContext) {
    this.shade++
  }

class ShadeCanvas {
  private w = 3
  private h = 2
  readonly ctx = new ShadeContext(this)
  get width() {
    return this.w
  }
  set width(v: number) {
    this.w = v
    this.ctx.shade++
  }
  get height() {
    return this.h
  }
  set height(v: number) {
    this.h = v
    this.ctx.shade++
  }
  transferToImageBitmap() {
    this.ctx.shade++
    return {}
  }
  getContext() {
    return this.ctx
  }
  get asCanvas() {
    return this as unknown as PixelCanvas
  }
}

const drawings: { path: string; draw: (c: ShadeCanvas) => void }[] = [
  ...DRAWING_CALLS.map((name) => ({
    path: `context ${name}`,
    draw: (c: ShadeCanvas) => (context2d(c.asCanvas) as unknown as Record<string, () => void>)[name](),
  })),
  { path: 'same width set again', draw: (c) => (c.width = c.width) },
  { path: 'same height set again', draw: (c) => (c.height = c.height) },
  { path: 'off-screen bitmap taken', draw: (c) => c.transferToImageBitmap() },
  // The browser hands out one context per canvas: a call through getContext is seen too.
  { path: 'fillRect through getContext', draw: (c) => (c.getContext() as unknown as { fillRect(): void }).fillRect() },
]

describe('kept canvas reads', () => {
  it('a read without a draw reuses the last one, in both kinds of read', () => {
    const c = new ShadeCanvas()
    const first = readCanvas(c.asCanvas)
    expect(viewCanvas(c.asCanvas)).toBe(viewCanvas(c.asCanvas))
    expect(Array.from(readCanvas(c.asCanvas).data)).toEqual(Array.from(first.data))
    expect(c.ctx.reads).toBe(1)
  })

  it.each(drawings)('$path: the next read sees the new pixels', ({ draw }) => {
    const c = new ShadeCanvas()
    expect(viewCanvas(c.asCanvas).data[0]).toBe(1)
    draw(c)
    const after = c.ctx.shade
    expect(after).toBeGreaterThan(1)
    expect(viewCanvas(c.asCanvas).data[0]).toBe(after)
    expect(readCanvas(c.asCanvas).data[0]).toBe(after)
    expect(c.ctx.reads).toBe(2)
  })

  it('a copy handed out may be changed without touching the kept read', () => {
    const c = new FakeCanvas(2, 1, new Uint8Array([10, 20, 30, 255, 40, 50, 60, 255]))
    const copy = readCanvas(c.asCanvas)
    copy.data.fill(0)
    expect(Array.from(readCanvas(c.asCanvas).data)).toEqual([10, 20, 30, 255, 40, 50, 60, 255])
  })

  it('a read after putImageData and after a resize sees what the canvas holds', () => {
    const c = new FakeCanvas(2, 1, new Uint8Array([10, 20, 30, 255, 40, 50, 60, 255]))
    readCanvas(c.asCanvas)
    context2d(c.asCanvas).putImageData({ data: new Uint8ClampedArray([1, 2, 3, 4]), width: 1, height: 1 } as ImageData, 1, 0)
    expect(Array.from(readCanvas(c.asCanvas).data)).toEqual([10, 20, 30, 255, 1, 2, 3, 4])
    c.width = 1
    expect(readCanvas(c.asCanvas)).toMatchObject({ width: 1, height: 1, data: new Uint8ClampedArray(4) })
  })

  it('each canvas keeps its own read', () => {
    const a = new ShadeCanvas()
    const b = new ShadeCanvas()
    viewCanvas(a.asCanvas)
    viewCanvas(b.asCanvas)
    context2d(a.asCanvas).fillRect(0, 0, 1, 1)
    viewCanvas(a.asCanvas)
    viewCanvas(b.asCanvas)
    expect([a.ctx.reads, b.ctx.reads]).toEqual([2, 1])
  })
})
