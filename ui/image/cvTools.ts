import {
  canvasOf,
  context2d,
  createCanvas,
  imageData,
  keepWritten,
  readCanvas,
  readRect,
  viewCanvas,
  type CanvasFactory,
  type PixelCanvas,
} from './canvas2d'
import {
  findColorIn,
  findMultiColorsIn,
  isSingleColor,
  removeBackgroundIn,
  swapColorsIn,
  type ColorOffset,
  type Region,
  type Rgb,
  type RgbRecord,
} from './colorMath'
import type { CvMat, CvModule } from './opencvModule'
import { errorText } from '@link/errorText'

/** The best place of a template: corners (x2, y2 exclusive), centre and score in percent. */
export interface MatchResult {
  x1: number
  y1: number
  x2: number
  y2: number
  x: number
  y: number
  qua: number
}

export type Point = { x: number; y: number }

/** OpenCV's web build throws bare numbers (pointers); make them readable. */
export function cvError(err: unknown): Error {
  if (typeof err === 'number') return new Error(`OpenCV 内部错误（${err}）`)
  return err instanceof Error ? err : new Error(errorText(err))
}

const THRESHOLD_BLOCK = 51
const THRESHOLD_C = 3

/**
 * Pixel operations on canvases: grey, adaptive threshold and template search through
 * OpenCV, the colour operations as loops over one read of the canvas. Every matrix
 * lives inside one operation and is deleted in `finally`; results are copied out of
 * the WASM heap before the next OpenCV call, since heap growth detaches `mat.data`.
 */
export class CvTools {
  ready = false
  private cvModule: CvModule | null = null

  constructor(
    private readonly loadOpenCv: () => Promise<CvModule>,
    private readonly makeCanvas: CanvasFactory = createCanvas,
  ) {}

  /** Resolves once OpenCV is usable. */
  async init(): Promise<void> {
    if (this.cvModule) return
    this.cvModule = await this.loadOpenCv()
    this.ready = true
  }

  isReady(): boolean {
    return this.ready
  }

  private get cv(): CvModule {
    if (!this.cvModule) throw new Error('OpenCV 尚未加载完成')
    return this.cvModule
  }

  /** An RGBA matrix holding the image bytes; the caller deletes it. */
  private matFrom(image: Readonly<ImageData>): CvMat {
    const cv = this.cv
    const mat = new cv.Mat(image.height, image.width, cv.CV_8UC4)
    try {
      mat.data.set(image.data)
    } catch (err) {
      mat.delete()
      throw err
    }
    return mat
  }

  /**
   * Runs `toGrey` on the canvas's grey matrix and writes the one-channel result back as
   * opaque RGBA; answers the pixels written.
   */
  private greyPass(canvas: PixelCanvas, toGrey?: (grey: CvMat, out: CvMat) => void): ImageData {
    const cv = this.cv
    const image = viewCanvas(canvas)
    let written: ImageData
    const mats: CvMat[] = []
    try {
      const src = this.matFrom(image)
      mats.push(src)
      const grey = new cv.Mat()
      mats.push(grey)
      cv.cvtColor(src, grey, cv.COLOR_RGBA2GRAY)
      let result = grey
      if (toGrey) {
        result = new cv.Mat()
        mats.push(result)
        toGrey(grey, result)
      }
      const rgba = new cv.Mat()
      mats.push(rgba)
      cv.cvtColor(result, rgba, cv.COLOR_GRAY2RGBA)
      const bytes = new Uint8ClampedArray(image.data.length)
      bytes.set(rgba.data)
      written = imageData(bytes, image.width, image.height)
    } catch (err) {
      throw cvError(err)
    } finally {
      for (const mat of mats) mat.delete()
    }
    return writeWhole(canvas, written, true)
  }

  // Each edit changes the canvas in place and answers the pixels it wrote there.

  cvtColor(canvas: PixelCanvas): ImageData {
    return this.greyPass(canvas)
  }

  binaryThreshold(canvas: PixelCanvas): ImageData {
    const cv = this.cv
    return this.greyPass(canvas, (grey, out) =>
      cv.adaptiveThreshold(grey, out, 255, cv.ADAPTIVE_THRESH_GAUSSIAN_C, cv.THRESH_BINARY, THRESHOLD_BLOCK, THRESHOLD_C),
    )
  }

  delBackground(canvas: PixelCanvas, colors: readonly RgbRecord[], similarity: number): ImageData {
    const image = readCanvas(canvas)
    removeBackgroundIn(image.data, colors, similarity)
    return writeWhole(canvas, image)
  }

  swapColor(canvas: PixelCanvas, colorA: RgbRecord, colorB: RgbRecord): ImageData {
    const image = readCanvas(canvas)
    swapColorsIn(image.data, colorA, colorB)
    return writeWhole(canvas, image)
  }

  /** The refusals checked before any matrix exists. */
  private checkTemplate(picture: Readonly<ImageData>, template: Readonly<ImageData>): void {
    const { width: tw, height: th } = template
    if (tw === 0 || th === 0) throw new Error('模板图片为空')
    if (tw > picture.width || th > picture.height) {
      throw new Error(`模板图片(${tw}x${th})大于主图片(${picture.width}x${picture.height})`)
    }
    // A template without any spread scores 1.0 everywhere under the normalised coefficient.
    if (isSingleColor(template.data)) throw new Error('模板图片颜色单一，无法找图')
  }

  /** Runs `search` over the score map of the template on the picture. */
  private withScoreMap<T>(imageCanvas: PixelCanvas, templateCanvas: PixelCanvas, search: (map: CvMat) => T): T {
    const cv = this.cv
    const picture = viewCanvas(imageCanvas)
    const template = templateCanvas.width && templateCanvas.height ? viewCanvas(templateCanvas) : null
    if (!template) throw new Error('模板图片为空')
    this.checkTemplate(picture, template)
    const mats: CvMat[] = []
    try {
      const image = this.matFrom(picture)
      mats.push(image)
      const templ = this.matFrom(template)
      mats.push(templ)
      const map = new cv.Mat()
      mats.push(map)
      cv.matchTemplate(image, templ, map, cv.TM_CCOEFF_NORMED)
      return search(map)
    } catch (err) {
      throw cvError(err)
    } finally {
      for (const mat of mats) mat.delete()
    }
  }

  findImg(imageCanvas: PixelCanvas, templateCanvas: PixelCanvas, threshold: number): MatchResult | null {
    const tw = templateCanvas.width
    const th = templateCanvas.height
    return this.withScoreMap(imageCanvas, templateCanvas, (map) => {
      const { maxVal, maxLoc } = this.cv.minMaxLoc(map)
      const score = maxVal * 100
      return score < threshold ? null : matchAt(maxLoc.x, maxLoc.y, tw, th, score)
    })
  }

  /** Up to `maxCount` matches, best first, blanking the score map around each before the next. */
  findImgAll(imageCanvas: PixelCanvas, templateCanvas: PixelCanvas, threshold = 80, maxCount = 20): MatchResult[] {
    const cv = this.cv
    const tw = templateCanvas.width
    const th = templateCanvas.height
    return this.withScoreMap(imageCanvas, templateCanvas, (map) => {
      const found: MatchResult[] = []
      while (found.length < maxCount) {
        const { maxVal, maxLoc } = cv.minMaxLoc(map)
        const score = maxVal * 100
        if (score < threshold) break
        found.push(matchAt(maxLoc.x, maxLoc.y, tw, th, score))
        const p1 = new cv.Point(Math.max(0, maxLoc.x - tw + 1), Math.max(0, maxLoc.y - th + 1))
        const p2 = new cv.Point(Math.min(map.cols - 1, maxLoc.x + tw - 1), Math.min(map.rows - 1, maxLoc.y + th - 1))
        cv.rectangle(map, p1, p2, new cv.Scalar(-1), -1)
      }
      return found
    })
  }

  findColor(canvas: PixelCanvas, color: Rgb, similarity = 80, region?: Region): Point | null {
    return findColorIn(viewCanvas(canvas), color, similarity, region)
  }

  findMultiColors(
    canvas: PixelCanvas,
    color: Rgb,
    offsets: readonly ColorOffset[],
    similarity = 80,
    region?: Region,
  ): Point | null {
    return findMultiColorsIn(viewCanvas(canvas), color, offsets, similarity, region)
  }

  /** A new canvas holding the rectangle; parts outside the source read as transparent black. */
  drawImg(canvas: PixelCanvas, x: number, y: number, width: number, height: number): PixelCanvas {
    return canvasOf(readRect(canvas, x, y, width, height), this.makeCanvas)
  }
}

/** Writes the pixels over the whole canvas; they stand as its read where they can (see keepWritten). */
function writeWhole(canvas: PixelCanvas, image: ImageData, opaque = false): ImageData {
  context2d(canvas).putImageData(image, 0, 0)
  keepWritten(canvas, image, opaque)
  return image
}

function matchAt(x1: number, y1: number, width: number, height: number, qua: number): MatchResult {
  return {
    x1,
    y1,
    x2: x1 + width,
    y2: y1 + height,
    // Halves round upward.
    x: Math.floor(x1 + width / 2 + 0.5),
    y: Math.floor(y1 + height / 2 + 0.5),
    qua,
  }
}
