// A small in-memory canvas for unit tests in Node: RGBA bytes with the 2D calls the
// image tool uses. Reads beyond the edge give transparent black, like a browser's.
import type { PixelCanvas } from '../canvas2d'

export interface FakeImageData {
  data: Uint8ClampedArray
  width: number
  height: number
}

export interface FakeCall {
  op: string
  args: unknown[]
}

export class FakeContext2D {
  fillStyle = '#000000'
  strokeStyle = '#000000'
  lineWidth = 1
  calls: FakeCall[] = []
  private dash: number[] = []
  private saved: Array<{ fillStyle: string; strokeStyle: string; lineWidth: number; dash: number[] }> = []

  constructor(
    readonly canvas: FakeCanvas,
    readonly options: unknown,
  ) {}

  createImageData(width: number, height: number): FakeImageData {
    return { data: new Uint8ClampedArray(width * height * 4), width, height }
  }

  getImageData(x: number, y: number, width: number, height: number): FakeImageData {
    if (width <= 0 || height <= 0) throw new RangeError('IndexSizeError')
    const out = this.createImageData(width, height)
    const src = this.canvas.pixels
    const cw = this.canvas.width
    for (let row = 0; row < height; row++) {
      const sy = y + row
      if (sy < 0 || sy >= this.canvas.height) continue
      for (let col = 0; col < width; col++) {
        const sx = x + col
        if (sx < 0 || sx >= cw) continue
        const s = (sy * cw + sx) * 4
        out.data.set(src.subarray(s, s + 4), (row * width + col) * 4)
      }
    }
    return out
  }

  putImageData(image: FakeImageData, dx: number, dy: number): void {
    this.calls.push({ op: 'putImageData', args: [dx, dy, image.width, image.height] })
    const dst = this.canvas.pixels
    for (let row = 0; row < image.height; row++) {
      const ty = dy + row
      if (ty < 0 || ty >= this.canvas.height) continue
      for (let col = 0; col < image.width; col++) {
        const tx = dx + col
        if (tx < 0 || tx >= this.canvas.width) continue
        const s = (row * image.width + col) * 4
        dst.set(image.data.subarray(s, s + 4), (ty * this.canvas.width + tx) * 4)
      }
    }
  }

  /** Copies another fake canvas at its own size; transparent source pixels leave the target as it is. */
  drawImage(source: FakeCanvas, dx = 0, dy = 0): void {
    this.calls.push({ op: 'drawImage', args: [dx, dy] })
    const dst = this.canvas.pixels
    for (let y = 0; y < source.height; y++) {
      const ty = dy + y
      if (ty < 0 || ty >= this.canvas.height) continue
      for (let x = 0; x < source.width; x++) {
        const tx = dx + x
        const s = (y * source.width + x) * 4
        if (tx < 0 || tx >= this.canvas.width || source.pixels[s + 3] === 0) continue
        dst.set(source.pixels.subarray(s, s + 4), (ty * this.canvas.width + tx) * 4)
      }
    }
  }

  fillRect(x: number, y: number, w: number, h: number): void {
    this.calls.push({ op: 'fillRect', args: [x, y, w, h, this.fillStyle] })
  }
  clearRect(x: number, y: number, w: number, h: number): void {
    this.calls.push({ op: 'clearRect', args: [x, y, w, h] })
  }
  strokeRect(x: number, y: number, w: number, h: number): void {
    this.calls.push({ op: 'strokeRect', args: [x, y, w, h, this.strokeStyle, this.lineWidth, [...this.dash]] })
  }
  beginPath(): void {}
  moveTo(x: number, y: number): void {
    this.calls.push({ op: 'moveTo', args: [x, y] })
  }
  lineTo(x: number, y: number): void {
    this.calls.push({ op: 'lineTo', args: [x, y] })
  }
  stroke(): void {
    this.calls.push({ op: 'stroke', args: [this.strokeStyle, this.lineWidth] })
  }
  setLineDash(dash: number[]): void {
    this.dash = [...dash]
  }
  getLineDash(): number[] {
    return [...this.dash]
  }
  save(): void {
    this.saved.push({ fillStyle: this.fillStyle, strokeStyle: this.strokeStyle, lineWidth: this.lineWidth, dash: this.dash })
  }
  restore(): void {
    const s = this.saved.pop()
    if (s) Object.assign(this, { fillStyle: s.fillStyle, strokeStyle: s.strokeStyle, lineWidth: s.lineWidth, dash: s.dash })
  }
}

export class FakeCanvas {
  private w: number
  private h: number
  pixels: Uint8ClampedArray
  private ctx: FakeContext2D | null = null
  contextOptions: unknown[] = []
  parentElement: { clientWidth: number; clientHeight: number } | null = null
  /** Set to make toBlob hand back null (an encoder failure). */
  blobFails = false

  constructor(width: number, height: number, pixels?: Uint8Array | Uint8ClampedArray) {
    this.w = width
    this.h = height
    this.pixels = new Uint8ClampedArray(width * height * 4)
    if (pixels) this.pixels.set(pixels)
  }

  get width(): number {
    return this.w
  }
  set width(v: number) {
    this.w = v
    this.pixels = new Uint8ClampedArray(this.w * this.h * 4)
  }
  get height(): number {
    return this.h
  }
  set height(v: number) {
    this.h = v
    this.pixels = new Uint8ClampedArray(this.w * this.h * 4)
  }

  getContext(_kind: '2d', options?: unknown): FakeContext2D {
    this.contextOptions.push(options)
    if (!this.ctx) this.ctx = new FakeContext2D(this, options)
    return this.ctx
  }

  toBlob(callback: (blob: Blob | null) => void, type?: string): void {
    queueMicrotask(() =>
      callback(this.blobFails ? null : new Blob([new Uint8Array(this.pixels)], { type: type ?? 'image/png' })),
    )
  }

  pixel(x: number, y: number): number[] {
    const i = (y * this.w + x) * 4
    return Array.from(this.pixels.subarray(i, i + 4))
  }

  setPixel(x: number, y: number, rgba: readonly number[]): void {
    this.pixels.set(rgba, (y * this.w + x) * 4)
  }

  get asCanvas(): PixelCanvas {
    return this as unknown as PixelCanvas
  }
}

/** A canvas filled with one colour. */
export function filledCanvas(width: number, height: number, rgba: readonly number[]): FakeCanvas {
  const c = new FakeCanvas(width, height)
  for (let i = 0; i < width * height; i++) c.pixels.set(rgba, i * 4)
  return c
}

export const fakeCanvasFactory = (width: number, height: number): PixelCanvas =>
  new FakeCanvas(width, height).asCanvas
