import type { TavAndroid } from '../device/tavAndroid.ts'
import { bytesToBase64 } from './base64.ts'
import { context2d, type SdkCanvas } from './canvas.ts'
import { openCvModule } from './opencv.ts'

/** The base of image objects. */
export class TavImageInfo {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
}

interface CvMat {
  delete(): void
}

interface CvModule {
  matFromImageData(data: ImageData): CvMat
}

function loadedCv(): CvModule {
  const cv = openCvModule() as Partial<CvModule> | undefined
  if (!cv || typeof cv.matFromImageData !== 'function') throw new Error('OpenCV尚未加载完成')
  return cv as CvModule
}

/** A picture on a canvas, with its OpenCV matrix made on first use. */
export class TavImageInfoJs extends TavImageInfo {
  canvas: SdkCanvas
  cvMat: CvMat | undefined = undefined

  constructor(canvas: SdkCanvas, android: TavAndroid) {
    super(android)
    this.canvas = canvas
  }

  getWidth(): number {
    return this.canvas.width
  }
  getHeight(): number {
    return this.canvas.height
  }

  /** JPEG Base64 without the data-URL header. */
  async getBase64(): Promise<string> {
    if ('toDataURL' in this.canvas) {
      const url = this.canvas.toDataURL('image/jpeg')
      return url.slice(url.indexOf(',') + 1)
    }
    const blob = await this.canvas.convertToBlob({ type: 'image/jpeg' })
    return bytesToBase64(new Uint8Array(await blob.arrayBuffer()))
  }

  /** RGBA, 8 bits per channel, as OpenCV reads a canvas. */
  _getCvMat(): CvMat {
    if (this.cvMat) return this.cvMat
    const cv = loadedCv()
    const ctx = context2d(this.canvas)
    if (!ctx) throw new Error('无法获取canvas上下文')
    this.cvMat = cv.matFromImageData(ctx.getImageData(0, 0, this.canvas.width, this.canvas.height))
    return this.cvMat
  }

  releaseResource(): void {
    this.cvMat?.delete()
    this.cvMat = undefined
  }

  getImgBuf(): Promise<never> {
    return Promise.reject(new Error('Method not implemented.'))
  }
}
