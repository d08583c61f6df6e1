import type { TavAndroid } from '../device/tavAndroid.ts'
import { request, SYS } from './request.ts'

export class TavProxy {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
  start(port: number) { return request(this.android, 'proxy', 'start', { port }, SYS) }
  stop() { return request(this.android, 'proxy', 'stop', {}, SYS) }
  setChain(chain: unknown) { return request(this.android, 'proxy', 'setChain', { chain }, SYS) }
  getStatus() { return request(this.android, 'proxy', 'getStatus', {}, SYS) }
}
