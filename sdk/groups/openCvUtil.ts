import type { TavAndroid } from '../device/tavAndroid.ts'
import { bytesToBase64 } from '../image/base64.ts'
import type { ImgMatch } from './opencv.ts'

/** Template search by name: templates are loaded onto the phone once and kept there. */
export class OpenCvUtil {
  android: TavAndroid
  smallImgMap = new Map<string, unknown>()
  constructor(android: TavAndroid) {
    this.android = android
  }

  /** The template file "/findImg/<name>" beside the running SDK. */
  async readTemplateFile(name: string): Promise<Uint8Array> {
    const url = new URL('/findImg/' + name, globalThis.location?.href ?? 'file:///')
    const res = await fetch(url)
    if (!res.ok) throw new Error(`模板图片读取失败: ${name} (${res.status})`)
    return new Uint8Array(await res.arrayBuffer())
  }

  private async templateId(name: string): Promise<unknown> {
    if (this.smallImgMap.has(name)) return this.smallImgMap.get(name)
    const base64 = bytesToBase64(await this.readTemplateFile(name))
    const id = await this.android.openCv.loadImage(base64)
    await this.android.openCv.save(id)
    this.smallImgMap.set(name, id)
    return id
  }

  async findImgByName(name: string, x1 = -1, y1 = -1, x2 = -1, y2 = -1, qua = 80): Promise<ImgMatch | undefined> {
    const openCv = this.android.openCv
    const smallId = await this.templateId(name)
    const region = x1 !== -1 && y1 !== -1 && x2 !== -1 && y2 !== -1
    const screenId = region ? await openCv.screenshot(x1, y1, x2 - x1, y2 - y1) : await openCv.screenshot()
    let match: ImgMatch | null
    try {
      match = await openCv.findImg(screenId, smallId, qua)
    } catch (err) {
      // The screen image must not stay on the phone when the search fails.
      await openCv.release(screenId).catch((e) => this.android.runtime.diag.error('释放截图失败', e))
      throw err
    }
    await openCv.release(screenId)
    if (!match) return undefined
    if (region) {
      match.x += x1
      match.x1 += x1
      match.x2 += x1
      match.y += y1
      match.y1 += y1
      match.y2 += y1
    }
    return match
  }

  async clickImgByName(name: string, x1 = -1, y1 = -1, x2 = -1, y2 = -1, qua = 80): Promise<boolean> {
    const match = await this.findImgByName(name, x1, y1, x2, y2, qua)
    if (!match) return false
    await this.android.touch.click(match.x, match.y)
    return true
  }
}
