import type { TavAndroid } from '../device/tavAndroid.ts'
import { request, SYS } from './request.ts'

/** The phone's shell, always over the sys link. */
export class TavShell {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
  executeCommand(shell: string) { return request(this.android, 'shell', 'executeCommand', { shell }, SYS) }
  activateTav(packName: string) { return request(this.android, 'shell', 'activateTav', { packName }, SYS) }
  executeCommandBackground(shell: string) {
    return request(this.android, 'shell', 'executeCommandBackground', { shell }, SYS)
  }
}
