import type { TavAndroid } from '../device/tavAndroid.ts'
import { request } from './request.ts'

/** Permission checks: with open false the phone only reports the state. */
export class TavAuth {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
  private send(fun: string, open: boolean) {
    return request(this.android, 'auth', fun, { open })
  }

  openAccessibilityService(open: boolean) { return this.send('openAccessibilityService', open) }
  openSysSetting(open: boolean) { return this.send('openSysSetting', open) }
  openPower(open: boolean) { return this.send('openPower', open) }
  openFloatWindow(open: boolean) { return this.send('openFloatWindow', open) }
  openNotification(open: boolean) { return this.send('openNotification', open) }
  openMustPermissions(open: boolean) { return this.send('openMustPermissions', open) }
  openAllFile(open: boolean) { return this.send('openAllFile', open) }
  openScreenCap(open: boolean) { return this.send('openScreenCap', open) }
  openInput(open: boolean) { return this.send('openInput', open) }
  openSms(open: boolean) { return this.send('openSms', open) }
  openContacts(open: boolean) { return this.send('openContacts', open) }
  showInputMethodPicker() { return request(this.android, 'auth', 'showInputMethodPicker') }
}
