import type { TavAndroid } from '../device/tavAndroid.ts'
import { PREFER_SYS } from '../groups/request.ts'
import { base64ToBytes } from './base64.ts'
import { context2d, drawnCanvas, makeCanvas } from './canvas.ts'
import { decodeImageBytes } from './colorTags.ts'
import { CommandKind_Image, encodeImageCommand } from './commands.ts'
import { TavImageInfoJs } from './tavImageInfo.ts'

/** The base of image sources. */
export class TavImage {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
}

/** Screenshots and pictures from bytes, Base64 or URLs, onto canvases. */
export class TavImageJs extends TavImage {
  async getImageBuf(proportion = -1, quality = 100): Promise<Uint8Array> {
    try {
      return await this.getImgProportion(proportion, quality)
    } catch {
      return await this.getImgProportion(proportion, quality)
    }
  }

  async getImgProportion(proportion: number, quality = 100): Promise<Uint8Array> {
    const command = encodeImageCommand(proportion, quality)
    return await this.android.tavRinSendInterface.sendByte(CommandKind_Image, command, PREFER_SYS)
  }

  async getImg(x1 = -1, y1 = -1, x2 = -1, y2 = -1, quality = 100): Promise<TavImageInfoJs> {
    const whole = x1 === -1 || y1 === -1 || x2 === -1 || y2 === -1
    const w = x2 - x1
    const h = y2 - y1
    // Checked before asking the phone, so a bad rectangle costs no screenshot.
    if (!whole && !(w > 0 && h > 0)) throw new RangeError(`截图区域无效: (${x1}, ${y1}) - (${x2}, ${y2})`)
    const image = await this.loadImg(await this.getImageBuf(-1, quality))
    if (whole) return image
    const canvas = makeCanvas(w, h)
    const ctx = context2d(canvas)
    if (!ctx) throw new Error('无法获取canvas上下文')
    ctx.drawImage(image.canvas, x1, y1, w, h, 0, 0, w, h)
    return new TavImageInfoJs(canvas, this.android)
  }

  async loadImg(bytes: Uint8Array): Promise<TavImageInfoJs> {
    let bitmap: ImageBitmap | undefined
    try {
      // Without its colour tags, so the canvas holds the values the file stores.
      bitmap = await decodeImageBytes(bytes)
      return new TavImageInfoJs(drawnCanvas(bitmap, bitmap.width, bitmap.height), this.android)
    } catch {
      throw new Error('Image loading failed')
    } finally {
      bitmap?.close()
    }
  }

  async loadImgByBase64(base64: string, mime = 'image/jpeg'): Promise<TavImageInfoJs> {
    try {
      // The mime only labels the bytes; the decoder goes by their content.
      void mime
      return await this.loadImg(base64ToBytes(base64))
    } catch (err) {
      this.android.runtime.diag.error('Error processing Base64 image data:', err)
      throw err
    }
  }

  loadImgByUrl(url: string): Promise<TavImageInfoJs> {
    return new Promise((resolve, reject) => {
      const img = new Image()
      img.crossOrigin = 'anonymous'
      img.onload = () => {
        try {
          resolve(new TavImageInfoJs(drawnCanvas(img, img.naturalWidth, img.naturalHeight), this.android))
        } catch (err) {
          reject(err)
        }
      }
      img.onerror = () => reject(new Error('图片加载失败'))
      img.src = url
    })
  }

  releaseResource(): never {
    throw new Error('Method not implemented.')
  }
}
