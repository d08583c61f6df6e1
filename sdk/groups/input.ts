import type { TavAndroid } from '../device/tavAndroid.ts'
import { request, SYS } from './request.ts'

/** Text input, keys and the clipboard through the phone's input method. */
export class TavInput {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
  private send(fun: string, data: object = {}, channel?: number) {
    return request(this.android, 'input', fun, data, channel)
  }

  setKeyCode(keyCode: number) { return this.send('setKeyCode', { keyCode }) }
  inputStr(str: string) { return this.send('inputStr', { str }) }
  setKeyDown(keyCode: number) { return this.send('setKeyDown', { keyCode }) }
  setKeyUp(keyCode: number) { return this.send('setKeyUp', { keyCode }) }
  setKeyChar(keyChar: string) { return this.send('setKeyChar', { keyChar }) }
  selectAllText() { return this.send('selectAllText') }
  unSelectAllText() { return this.send('unSelectAllText') }
  getSelectedText() { return this.send('getSelectedText') }
  moveCursorToStart() { return this.send('moveCursorToStart') }
  moveCursorToEnd() { return this.send('moveCursorToEnd') }
  moveCursor(offset: number) { return this.send('moveCursor', { offset }) }
  setClipboardContent(content: string) { return this.send('setClipboardContent', { content }) }
  getClipboardContent() { return this.send('getClipboardContent') }
  // The same requests, answered by the phone's system side.
  setShellClipboardContent(content: string) { return this.send('setClipboardContent', { content }, SYS) }
  getShellClipboardContent() { return this.send('getClipboardContent', {}, SYS) }
  paste() { return this.send('paste') }
  copy() { return this.send('copy') }
  cut() { return this.send('cut') }
}
