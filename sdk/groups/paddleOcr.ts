import type { TavAndroid } from '../device/tavAndroid.ts'
import { APP, request } from './request.ts'

const OCR_TIMEOUT = 60_000

export class TavPaddleOcr {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
  /** Only the region coordinates that are given are sent. */
  ocr(qua: number, x1?: number, y1?: number, x2?: number, y2?: number) {
    const data: Record<string, number> = { qua }
    for (const [key, value] of [['x1', x1], ['y1', y1], ['x2', x2], ['y2', y2]] as const) {
      if (value !== undefined) data[key] = value
    }
    return request(this.android, 'paddleocr', 'ocr', data, APP, OCR_TIMEOUT)
  }
  ocrBase64(qua: number, imageBase64: string) {
    return request(this.android, 'paddleocr', 'ocrBase64', { qua, imageBase64 }, APP, OCR_TIMEOUT)
  }
  switchLang(lang: string) { return request(this.android, 'paddleocr', 'switchLang', { lang }) }
  currentLang() { return request(this.android, 'paddleocr', 'currentLang') }
  listLangs() { return request(this.android, 'paddleocr', 'listLangs') }
  addLang(lang: string, path: string) { return request(this.android, 'paddleocr', 'addLang', { lang, path }) }
  removeLang(lang: string) { return request(this.android, 'paddleocr', 'removeLang', { lang }) }
}
