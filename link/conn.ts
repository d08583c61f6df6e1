import { ChunkQueue } from './chunk-queue.ts'
import { defaultEnv, sleep, type LinkEnv } from './env.ts'
import { SerialQueue } from './serial-queue.ts'
import { errorText } from './errorText.ts'

export interface ConnOptions {
  env?: LinkEnv
  openPollInterval?: number
  maxSliceSize?: number
  maxBufferedAmount?: number
  maxBufferSize?: number
}

export const CONN_DEFAULTS = {
  openPollInterval: 10,
  maxSliceSize: 50 * 1024,
  maxBufferedAmount: 500 * 1024,
  maxBufferSize: 100 * 1024 * 1024,
} as const

/**
 * An ordered byte stream over a transport that carries whole messages.
 * One reader at a time; writes are queued, wait for the transport to open and go out
 * in slices while the transport's send buffer is not too full. Single-threaded: every
 * method is called from the page's one thread.
 */
export abstract class Conn {
  isClosed = false
  isOpen = false
  readDeadline = -1
  closeEventListener: Array<() => void> = []
  openEventListener: Array<() => void> = []
  readLock = false
  readResolve: (() => void) | null = null

  readonly maxBufferSize: number
  readonly openPollInterval: number
  readonly maxSliceSize: number
  readonly maxBufferedAmount: number
  protected readonly env: LinkEnv

  protected readonly readBuffer = new ChunkQueue()
  protected readonly messageQueue: SerialQueue
  protected readonly sendBufQueue: SerialQueue

  constructor(options: ConnOptions = {}) {
    this.env = options.env ?? defaultEnv
    this.openPollInterval = options.openPollInterval ?? CONN_DEFAULTS.openPollInterval
    this.maxSliceSize = options.maxSliceSize ?? CONN_DEFAULTS.maxSliceSize
    this.maxBufferedAmount = options.maxBufferedAmount ?? CONN_DEFAULTS.maxBufferedAmount
    this.maxBufferSize = options.maxBufferSize ?? CONN_DEFAULTS.maxBufferSize
    this.messageQueue = new SerialQueue((error) => this.env.console.error('消息队列错误', error))
    this.sendBufQueue = new SerialQueue((error) => {
      this.sendBufQueue.clear()
      this.env.console.warn(errorText(error))
    })
  }

  protected abstract _write(bytes: Uint8Array): void
  protected abstract _close(): void
  protected abstract _getBufferedAmount(): number
  protected abstract _localAddr(): string
  protected abstract _remoteAddr(): string

  read(buf: Uint8Array): Promise<number> {
    if (this.isClosed) return Promise.reject(new Error('连接关闭'))
    if (this.readLock) return Promise.reject(new Error('只能允许单线程读取'))
    this.readLock = true
    if (this.readBuffer.length > 0) {
      const n = this.readBuffer.take(buf)
      this.readLock = false
      return Promise.resolve(n)
    }
    return new Promise<number>((resolve, reject) => {
      let timer: unknown = null
      if (this.readDeadline > 0) {
        timer = this.env.setTimeout(() => {
          this.readResolve = null
          this.readLock = false
          this.env.console.error('读取超时')
          reject(new Error('读取超时'))
          this.close()
        }, this.readDeadline)
      }
      this.readResolve = () => {
        this.readResolve = null
        if (timer !== null) this.env.clearTimeout(timer)
        const n = this.readBuffer.take(buf)
        this.readLock = false
        resolve(n)
      }
    })
  }

  async readFull(buf: Uint8Array): Promise<void> {
    let filled = 0
    while (filled < buf.length) {
      // Bytes already here are taken without a wait; otherwise one read waits for more.
      const rest = buf.subarray(filled)
      const n = this.canTakeNow() ? this.readBuffer.take(rest) : await this.read(rest)
      if (n === 0) throw new Error('Unexpected EOF')
      filled += n
    }
  }

  private canTakeNow(): boolean {
    return !this.isClosed && !this.readLock && this.readBuffer.length > 0
  }

  write(bytes: Uint8Array): number {
    if (this.isClosed) throw new Error('Connection closed')
    this.sendBufQueue.push(() => this.sendJob(bytes))
    return bytes.length
  }

  close(): void {
    if (this.isClosed) return
    this.isClosed = true
    this.readResolve?.()
    this.readBuffer.clear()
    try {
      for (const listener of this.closeEventListener) listener()
    } catch (error) {
      this.env.console.error(error)
    }
    this._close()
  }

  open(): void {
    if (this.isClosed) return
    this.isOpen = true
    for (const listener of this.openEventListener) listener()
  }

  getBufferedAmount(): number {
    return this._getBufferedAmount()
  }

  localAddr(): string {
    return this._localAddr()
  }

  remoteAddr(): string {
    return this._remoteAddr()
  }

  addCloseEventListener(action: () => void): void {
    this.closeEventListener.push(action)
  }

  addOpenEventListener(action: () => void): void {
    this.openEventListener.push(action)
  }

  setReadDeadline(ms: number): void {
    this.readDeadline = ms
  }

  /** The bytes of one received message, in arrival order. */
  _onData(bytes: Uint8Array): void {
    if (this.readBuffer.length + bytes.length > this.maxBufferSize) {
      this.env.console.error('缓冲区已满')
      this.close()
      throw new Error('缓冲区已满')
    }
    // An empty message brings nothing to read; waking the reader would look like end of stream.
    if (bytes.length === 0) return
    this.readBuffer.push(bytes)
    this.readResolve?.()
  }

  private async sendJob(bytes: Uint8Array): Promise<void> {
    while (!this.isOpen) {
      if (this.isClosed) throw new Error('发送失败连接已经关闭')
      await sleep(this.env, this.openPollInterval)
    }
    let offset = 0
    while (offset < bytes.length) {
      while (this.getBufferedAmount() > this.maxBufferedAmount) {
        if (this.isClosed) return
        await sleep(this.env, 0)
      }
      const slice = bytes.subarray(offset, offset + this.maxSliceSize)
      try {
        this._write(slice)
      } catch (error) {
        this.env.console.warn('发送数据错误', error)
        this.close()
        return
      }
      offset += slice.length
    }
  }
}
