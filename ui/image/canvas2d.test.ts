import { describe, expect, it, vi } from 'vitest'
import {
  DRAWING_CALLS,
  canvasOf,
  context2d,
  copyCanvas,
  holdsSamePixels,
  keepWritten,
  readCanvas,
  readRect,
  viewCanvas,
  type PixelCanvas,
} from './canvas2d'
import { SpareCanvas } from './spareCanvas'
import { FakeCanvas, FakeContext2D, fakeCanvasFactory } from './testing/fakeCanvas'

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

describe('reads shared between canvases', () => {
  const shadeOf = (c: ShadeCanvas) => viewCanvas(c.asCanvas).data[0]

  it.each<{ name: string; after: (a: ShadeCanvas, b: ShadeCanvas) => void; reads: [number, number]; bOwn: boolean }>([
    { name: 'nothing drawn since', after: () => {}, reads: [1, 0], bOwn: false },
    { name: 'the copy drawn on', after: (_a, b) => context2d(b.asCanvas).fillRect(0, 0, 1, 1), reads: [1, 1], bOwn: true },
    { name: 'the source drawn on', after: (a) => context2d(a.asCanvas).fillRect(0, 0, 1, 1), reads: [2, 1], bOwn: true },
    { name: 'the copy resized', after: (_a, b) => (b.width = 4), reads: [1, 1], bOwn: true },
  ])('a copy reads as its source until either changes: $name', ({ after, reads, bOwn }) => {
    const a = new ShadeCanvas()
    const b = new ShadeCanvas()
    b.ctx.shade = 50
    holdsSamePixels(b.asCanvas, a.asCanvas)
    expect(shadeOf(b)).toBe(1)
    after(a, b)
    shadeOf(a)
    expect(shadeOf(b)).toBe(bOwn ? b.ctx.shade : a.ctx.shade)
    expect([a.ctx.reads, b.ctx.reads]).toEqual(reads)
  })

  it('a copy of a copy reads as the first; a drawing on the middle one cuts only its own links', () => {
    const [a, b, c] = [new ShadeCanvas(), new ShadeCanvas(), new ShadeCanvas()]
    b.ctx.shade = 20
    c.ctx.shade = 30
    holdsSamePixels(b.asCanvas, a.asCanvas)
    holdsSamePixels(c.asCanvas, b.asCanvas)
    expect([shadeOf(b), shadeOf(c)]).toEqual([1, 1])
    context2d(b.asCanvas).fillRect(0, 0, 1, 1)
    expect([shadeOf(a), shadeOf(b), shadeOf(c)]).toEqual([1, 21, 30])
  })

  it.each([
    { name: 'opaque pixels stand as the read', alpha: 255, reads: 0 },
    { name: 'pixels with any alpha below 255 are read back', alpha: 254, reads: 1 },
  ])('written whole: $name', ({ alpha, reads }) => {
    const c = new ShadeCanvas()
    const pixels = { data: new Uint8ClampedArray(3 * 2 * 4).fill(255), width: 3, height: 2 } as ImageData
    pixels.data[4 * 5 + 3] = alpha
    context2d(c.asCanvas).putImageData(pixels, 0, 0)
    keepWritten(c.asCanvas, pixels)
    viewCanvas(c.asCanvas)
    expect(c.ctx.reads).toBe(reads)
  })

  it('only the three latest reads are kept', () => {
    const canvases = [new ShadeCanvas(), new ShadeCanvas(), new ShadeCanvas(), new ShadeCanvas()]
    for (const c of canvases) viewCanvas(c.asCanvas)
    for (const c of canvases.slice(1)) viewCanvas(c.asCanvas)
    expect(canvases.map((c) => c.ctx.reads)).toEqual([1, 1, 1, 1])
    viewCanvas(canvases[0].asCanvas)
    expect(canvases.map((c) => c.ctx.reads)).toEqual([2, 1, 1, 1])
  })

  it('a canvas made from pixels holds them; a copy of a real canvas reads its pixels', () => {
    const source = new FakeCanvas(2, 1, new Uint8Array([10, 20, 30, 255, 40, 50, 60, 128]))
    const copy = copyCanvas(source.asCanvas, fakeCanvasFactory)
    expect(Array.from(readCanvas(copy).data)).toEqual([10, 20, 30, 255, 40, 50, 60, 128])
    context2d(source.asCanvas).putImageData({ data: new Uint8ClampedArray([9, 9, 9, 255]), width: 1, height: 1 } as ImageData, 0, 0)
    expect(Array.from(readCanvas(copy).data)).toEqual([10, 20, 30, 255, 40, 50, 60, 128])
    const made = canvasOf({ data: new Uint8ClampedArray([1, 2, 3, 255]), width: 1, height: 1 } as ImageData, fakeCanvasFactory)
    expect(Array.from(readCanvas(made).data)).toEqual([1, 2, 3, 255])
  })
})

describe('a rectangle read', () => {
  // 5 × 4, each pixel its own colour, one half-transparent.
  const source = () => {
    const c = new FakeCanvas(5, 4)
    for (let y = 0; y < 4; y++) for (let x = 0; x < 5; x++) c.setPixel(x, y, [x * 50, y * 60, 7, x === 2 && y === 1 ? 128 : 255])
    return c
  }

  it.each([
    { name: 'inside', rect: [1, 1, 3, 2] },
    { name: 'the whole canvas', rect: [0, 0, 5, 4] },
    { name: 'beyond the right and bottom edges', rect: [3, 2, 4, 4] },
    { name: 'beyond the left and top edges', rect: [-2, -1, 4, 3] },
    { name: 'wholly outside', rect: [6, 0, 2, 2] },
  ])('$name: cut from the kept read, it equals reading the rectangle', ({ rect: [x, y, w, h] }) => {
    const c = source()
    const direct = context2d(c.asCanvas).getImageData(x, y, w, h)
    viewCanvas(c.asCanvas)
    const reads = vi.spyOn(FakeContext2D.prototype, 'getImageData')
    const cut = readRect(c.asCanvas, x, y, w, h)
    expect(reads).not.toHaveBeenCalled()
    reads.mockRestore()
    expect({ width: cut.width, height: cut.height, data: Array.from(cut.data) }).toEqual({ width: w, height: h, data: Array.from(direct.data) })
  })
})

describe('SpareCanvas', () => {
  it('hands out the canvas made ahead once, for its size only; a blank one is made otherwise', () => {
    const made: FakeCanvas[] = []
    const make = (w: number, h: number) => {
      const c = new FakeCanvas(w, h)
      made.push(c)
      return c.asCanvas
    }
    const spare = new SpareCanvas(make)
    spare.prepare(4, 3)
    spare.prepare(4, 3)
    expect(made).toHaveLength(1)
    expect((made[0].getContext('2d') as FakeContext2D).calls).toEqual([{ op: 'clearRect', args: [0, 0, 4, 3] }])
    expect(spare.take(4, 3)).toBe(made[0].asCanvas)
    expect(spare.take(4, 3)).toBe(made[1].asCanvas)
    spare.prepare(4, 3)
    expect(spare.take(3, 4)).toBe(made[3].asCanvas)
    expect(spare.take(4, 3)).toBe(made[2].asCanvas)
  })
})
