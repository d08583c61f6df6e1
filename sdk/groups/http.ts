import type { TavAndroid } from '../device/tavAndroid.ts'
import { request, APP } from './request.ts'
import { TavHttpResponse, type HttpReplyData } from './httpResponse.ts'

export interface FetchOptions {
  method?: string
  headers?: object
  body?: string
  timeout?: number
  redirect?: string
  credentials?: string
}

// The link waits this much longer than the phone, so the phone's own time-out arrives.
export const PHONE_TIMEOUT_MARGIN = 5_000

/** HTTP requests made by the phone. */
export class TavHttp {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }

  async fetch(url: string, options: FetchOptions = {}): Promise<TavHttpResponse> {
    const timeout = options.timeout || 30_000
    const data = {
      url,
      method: options.method ?? 'GET',
      headers: options.headers ?? {},
      body: options.body ?? '',
      timeout,
      redirect: options.redirect ?? 'follow',
      credentials: options.credentials ?? 'include',
    }
    const reply = await request(this.android, 'http', 'fetch', data, APP, timeout + PHONE_TIMEOUT_MARGIN)
    if (typeof reply !== 'object' || reply === null) throw new Error('http fetch的返回数据无效: ' + JSON.stringify(reply))
    return new TavHttpResponse(reply as HttpReplyData)
  }
}
