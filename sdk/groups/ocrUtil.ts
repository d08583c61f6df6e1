import type { TavAndroid } from '../device/tavAndroid.ts'
import type { OcrResult } from './ocr.ts'

/** Finds results of an OCR list by label and taps them. */
export class OcrUtil {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
  getResByLabel(results: OcrResult[], label: string): OcrResult | undefined {
    return results.find((r) => r.label === label)
  }
  getResByLabelEx(results: OcrResult[], label: string): OcrResult | undefined {
    return results.find((r) => typeof r.label === 'string' && r.label.includes(label))
  }
  clickResByLabel(results: OcrResult[], label: string): Promise<boolean> {
    return this.tap(this.getResByLabel(results, label))
  }
  clickResByLabelEx(results: OcrResult[], label: string): Promise<boolean> {
    return this.tap(this.getResByLabelEx(results, label))
  }
  private async tap(found: OcrResult | undefined): Promise<boolean> {
    if (!found) return false
    await this.android.touch.click(found.x, found.y, 1)
    return true
  }
}
