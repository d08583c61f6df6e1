import type { TavAndroid } from '../device/tavAndroid.ts'
import { request } from './request.ts'

export class TavContacts {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
  readContacts(index: number, count: number) { return request(this.android, 'contacts', 'readContacts', { index, count }) }
  addContact(name: string, phoneNumber: string) {
    return request(this.android, 'contacts', 'addContact', { name, phoneNumber })
  }
  deleteContact(contactId: unknown) { return request(this.android, 'contacts', 'deleteContact', { contactId }) }
  clearContacts() { return request(this.android, 'contacts', 'clearContacts') }
}
