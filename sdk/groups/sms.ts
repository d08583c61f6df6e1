import type { TavAndroid } from '../device/tavAndroid.ts'
import { request } from './request.ts'

export class TavSms {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
  // Both orders below are how the phone reads them.
  readSms(index: number, count: number) { return request(this.android, 'sms', 'readSms', { count, index }) }
  sendSms(phoneNumber: string, message: string) { return request(this.android, 'sms', 'sendSms', { message, phoneNumber }) }
}
