import type { TavAndroid } from '../device/tavAndroid.ts'
import { request, SYS } from './request.ts'

/** Screen video; the frames arrive as byte messages handed to h264Call. */
export class TavH264 {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
  start(width: number, fps: number, quality: number) {
    return request(this.android, 'h264', 'start', { fps, quality, width }, SYS)
  }
  stop() { return request(this.android, 'h264', 'stop', {}, SYS) }
}
