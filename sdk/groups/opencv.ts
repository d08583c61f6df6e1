import type { TavAndroid } from '../device/tavAndroid.ts'
import { request } from './request.ts'

export interface ImgMatch {
  x: number
  y: number
  x1: number
  y1: number
  x2: number
  y2: number
  [key: string]: unknown
}

/** Image operations on pictures the phone keeps by image id. */
export class TavOpenCv {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
  send(fun: string, data: object = {}) { return request(this.android, 'opencv', fun, data) }

  screenshot(x?: number, y?: number, w?: number, h?: number) {
    return this.send('screenshot', x === undefined ? {} : { x, y, w, h })
  }
  loadImage(base64: string) { return this.send('loadImage', { base64 }) }
  save(imageId: unknown) { return this.send('save', { imageId }) }
  getColor(imageId: unknown, x: number, y: number) { return this.send('getColor', { imageId, x, y }) }
  cvtColor(imageId: unknown) { return this.send('cvtColor', { imageId }) }
  binaryThreshold(imageId: unknown, threshold: number) { return this.send('binaryThreshold', { imageId, threshold }) }
  drawImg(imageId: unknown, x: number, y: number, w: number, h: number) {
    return this.send('drawImg', { imageId, x, y, w, h })
  }
  delBackground(imageId: unknown, colors: unknown, qua: number) { return this.send('delBackground', { imageId, colors, qua }) }
  swapColor(imageId: unknown, colorA: unknown, colorB: unknown) { return this.send('swapColor', { imageId, colorA, colorB }) }
  findImg(imageId: unknown, smallImageId: unknown, qua: number): Promise<ImgMatch | null> {
    return this.send('findImg', { imageId, smallImageId, qua })
  }
  findColors(imageId: unknown, colors: unknown, qua: number) { return this.send('findColors', { imageId, colors, qua }) }
  getBase64(imageId: unknown) { return this.send('getBase64', { imageId }) }
  list() { return this.send('list') }
  release(imageId: unknown) { return this.send('release', { imageId }) }
  releaseAll() { return this.send('releaseAll') }
}
