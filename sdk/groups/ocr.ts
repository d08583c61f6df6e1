import type { TavAndroid } from '../device/tavAndroid.ts'
import { request } from './request.ts'

export interface OcrResult {
  x: number
  y: number
  text: string
  qua: number
  label: string
  [key: string]: unknown
}

export class TavOcrRaw {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
  // y2 comes first in the data: that is how the phone reads it.
  ocr(qua: number, x1: number, y1: number, x2: number, y2: number): Promise<OcrResult[]> {
    return request(this.android, 'ocr', 'ocr', { y2, qua, x1, y1, x2 })
  }
  ocrBase64(qua: number, imageBase64: string): Promise<OcrResult[]> {
    return request(this.android, 'ocr', 'ocrBase64', { qua, imageBase64 })
  }
}

export class TavOcr {
  android: TavAndroid
  tavOcr: TavOcrRaw
  constructor(android: TavAndroid) {
    this.android = android
    this.tavOcr = new TavOcrRaw(android)
  }
  ocr(qua = 80) { return this.tavOcr.ocr(qua, -1, -1, -1, -1) }
  ocrArea(qua = 80, x1: number, y1: number, x2: number, y2: number) { return this.tavOcr.ocr(qua, x1, y1, x2, y2) }
  ocrBase64(imageBase64: string, qua: number) { return this.tavOcr.ocrBase64(qua, imageBase64) }
}
