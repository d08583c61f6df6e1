import type { TavAndroid } from '../device/tavAndroid.ts'
import { request } from './request.ts'

/** The phone's floating window and its log view. */
export class TavFloatW {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
  start() { return request(this.android, 'floatW', 'start') }
  setShow(show: boolean) { return request(this.android, 'floatW', 'setShow', { show }) }
  setLogShow(show: boolean) { return request(this.android, 'floatW', 'setLogShow', { show }) }
  setLogXy(x: number, y: number) { return request(this.android, 'floatW', 'setLogXy', { x, y }) }
  addLog(log: string) { return request(this.android, 'floatW', 'addLog', { log }) }
}
