import { base64ToBytes } from '../image/base64.ts'

/** Response headers by lower-cased name; names that differ only in case are merged in order. */
export class TavHttpHeaders {
  private readonly map = new Map<string, string[]>()

  constructor(raw?: Record<string, unknown> | null) {
    for (const [name, value] of Object.entries(raw ?? {})) {
      const values = Array.isArray(value) ? value.map(String) : value == null ? [] : [String(value)]
      const key = name.toLowerCase()
      this.map.set(key, [...(this.map.get(key) ?? []), ...values])
    }
  }

  get(name: string): string | undefined {
    return this.map.get(name.toLowerCase())?.join(', ')
  }
  getAll(name: string): string[] {
    return [...(this.map.get(name.toLowerCase()) ?? [])]
  }
  has(name: string): boolean {
    return this.map.has(name.toLowerCase())
  }
  forEach(fn: (value: string, name: string) => void): void {
    for (const [name, values] of this.map) fn(values.join(', '), name)
  }
  entries(): [string, string][] {
    return [...this.map].map(([name, values]) => [name, values.join(', ')])
  }
  keys(): string[] {
    return [...this.map.keys()]
  }
  values(): string[] {
    return [...this.map.values()].map((values) => values.join(', '))
  }
}

export interface HttpReplyData {
  status: number
  statusText: string
  headers?: Record<string, unknown>
  url: string
  redirected: boolean
  body?: string
}

/** The phone's answer to http fetch; the body stays Base64 until read. */
export class TavHttpResponse {
  status: number
  statusText: string
  headers: TavHttpHeaders
  ok: boolean
  url: string
  redirected: boolean
  bodyUsed = false
  private readonly body: string

  constructor(data: HttpReplyData) {
    this.status = data.status
    this.statusText = data.statusText
    this.headers = new TavHttpHeaders(data.headers)
    this.ok = data.status >= 200 && data.status <= 299
    this.url = data.url
    this.redirected = data.redirected
    this.body = data.body ?? ''
  }

  private bytes(): Uint8Array {
    this.bodyUsed = true
    return this.body ? base64ToBytes(this.body) : new Uint8Array(0)
  }

  async text(): Promise<string> {
    const bytes = this.bytes()
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(bytes)
    } catch {
      let out = ''
      for (const b of bytes) out += String.fromCharCode(b)
      return out
    }
  }
  async json(): Promise<any> {
    return JSON.parse(await this.text())
  }
  async blob(): Promise<Blob> {
    return new Blob([this.bytes() as BlobPart], { type: this.headers.get('content-type') ?? '' })
  }
  async arrayBuffer(): Promise<ArrayBuffer> {
    const bytes = this.bytes()
    return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer
  }
}
