// The magnifier beside the picture: the pixels around the current point, one 9 × 9
// cell each, with the grid and a blue cross on the centre cell.
import { context2d, type CanvasFactory, type PixelCanvas, type PixelContext } from './canvas2d'
import { CELL, magnifierCentre, magnifierGrid, magnifierSize, magnifierWindow, type MagnifierGrid } from './magnifier'
import type { TaggedLog } from '@ui/shell/log/taggedLog'

/** The fields of the image store that the magnifier reads and writes. */
export interface MagnifierFields {
  fangdaCanvas: PixelCanvas | null
  fangdaCtx: PixelContext | null
  readonly pmCtx: PixelContext | null
  readonly log: TaggedLog
}

/** The grid: for each cell a vertical and a horizontal 9-pixel segment, "#cccccc". */
function strokeGrid(ctx: PixelContext, grid: Pick<MagnifierGrid, 'columns' | 'rows'>): void {
  ctx.strokeStyle = '#cccccc'
  ctx.lineWidth = 1
  ctx.beginPath()
  for (let r = 0; r <= grid.rows; r++) {
    for (let c = 0; c <= grid.columns; c++) {
      ctx.moveTo(CELL * c, CELL * r)
      ctx.lineTo(CELL * c, CELL * r + 9)
      ctx.moveTo(CELL * c, CELL * r)
      ctx.lineTo(CELL * c + 9, CELL * r)
    }
  }
  ctx.stroke()
}

export class MagnifierView {
  private lens: { image: ImageData; pixels: Uint32Array; grid: PixelCanvas } | null = null

  constructor(
    private readonly store: MagnifierFields,
    private readonly makeCanvas: CanvasFactory,
  ) {}

  /** Binds the canvas, sized once to its container's inner box (190 × 190 without one). */
  init(canvas: PixelCanvas): void {
    const box = 'parentElement' in canvas && canvas.parentElement ? canvas.parentElement : null
    const size = magnifierSize(box ? { width: box.clientWidth, height: box.clientHeight } : null)
    canvas.width = size.width
    canvas.height = size.height
    this.store.fangdaCanvas = canvas
    this.store.fangdaCtx = context2d(canvas)
    this.drawGrid()
    this.store.log.info('Canvas', '放大镜初始化完成')
  }

  drawGrid(): void {
    const { fangdaCanvas: canvas, fangdaCtx: ctx } = this.store
    if (canvas && ctx) strokeGrid(ctx, magnifierGrid(canvas.width, canvas.height))
  }

  /** The magnifier's pixel buffer and its grid drawn once aside, remade when its size changes. */
  private lensLayers(ctx: PixelContext, width: number, height: number) {
    const cached = this.lens
    if (cached && cached.image.width === width && cached.image.height === height) return cached
    const grid = this.makeCanvas(width, height)
    strokeGrid(context2d(grid), magnifierGrid(width, height))
    const image = ctx.createImageData(width, height)
    this.lens = { image, pixels: new Uint32Array(image.data.buffer), grid }
    return this.lens
  }

  update(x: number, y: number): void {
    const { fangdaCanvas: canvas, fangdaCtx: ctx, pmCtx: main } = this.store
    if (!canvas || !ctx || !main) return
    const { width, height } = canvas
    const grid = magnifierGrid(width, height)
    const { image, pixels, grid: gridLayer } = this.lensLayers(ctx, width, height)
    pixels.fill(0)
    if (grid.columns > 0 && grid.rows > 0) {
      const { left, top } = magnifierWindow(grid, x, y)
      const read = main.getImageData(left, top, grid.columns, grid.rows).data
      const source = new Uint32Array(read.buffer, read.byteOffset, read.length >> 2)
      // Each cell a 9 × 9 square at (10c + 1, 10r + 1), opaque (outside pixels show black).
      for (let r = 0; r < grid.rows; r++) {
        for (let c = 0; c < grid.columns; c++) {
          const colour = source[r * grid.columns + c] | 0xff000000
          let at = (CELL * r + 1) * width + CELL * c + 1
          for (let k = 0; k < 9; k++, at += width) pixels.fill(colour, at, at + 9)
        }
      }
    }
    ctx.putImageData(image, 0, 0)
    ctx.drawImage(gridLayer, 0, 0)
    const { cx, cy } = magnifierCentre(grid)
    ctx.strokeStyle = 'blue'
    ctx.lineWidth = 1
    ctx.beginPath()
    ctx.moveTo(cx - 9, cy)
    ctx.lineTo(cx + 9, cy)
    ctx.moveTo(cx, cy - 9)
    ctx.lineTo(cx, cy + 9)
    ctx.stroke()
  }
}
