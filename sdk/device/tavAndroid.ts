import { TavApp } from '../groups/app.ts'
import { TavAuth } from '../groups/auth.ts'
import { TavContacts } from '../groups/contacts.ts'
import { TavFile } from '../groups/file.ts'
import { TavFloatW } from '../groups/floatW.ts'
import { TavH264 } from '../groups/h264.ts'
import { TavHttp } from '../groups/http.ts'
import { TavInput } from '../groups/input.ts'
import { TavOcr } from '../groups/ocr.ts'
import { OcrUtil } from '../groups/ocrUtil.ts'
import { TavOpenCv } from '../groups/opencv.ts'
import { OpenCvUtil } from '../groups/openCvUtil.ts'
import { TavPaddleOcr } from '../groups/paddleOcr.ts'
import { TavProxy } from '../groups/proxy.ts'
import { TavShell } from '../groups/shell.ts'
import { TavSms } from '../groups/sms.ts'
import { TavImageJs } from '../image/tavImageJs.ts'
import { TavTouch } from '../image/tavTouch.ts'
import { CallFun, type Callback } from '../msg/callFun.ts'
import { dispatchRequest } from '../msg/dispatch.ts'
import { Router } from '../msg/router.ts'
import { TavNode } from '../node/tavNode.ts'
import { defaultRuntime, type SdkRuntime } from '../runtime.ts'
import { ByteType_H264, InitConfig } from './config.ts'
import { registerDeviceLoginRoutes } from './loginRoutes.ts'
import { SendRouter } from './sendRouter.ts'

const SLOW_EVENT_MS = 1_000

/** One phone: its two links, request groups, events and the login handshake. */
export class TavAndroid {
  config: InitConfig
  status = { appOk: false, sysOk: false }
  callMap = new Map<string, CallFun>()
  tavRinSendInterface: SendRouter
  tav: TavNode
  app: TavApp
  auth: TavAuth
  file: TavFile
  tavContacts: TavContacts
  floatW: TavFloatW
  h264: TavH264
  http: TavHttp
  imageJs: TavImageJs
  image: TavImageJs
  input: TavInput
  ocr: TavOcr
  shell: TavShell
  proxy: TavProxy
  paddleOcr: TavPaddleOcr
  sms: TavSms
  touch: TavTouch
  ocrUtil: OcrUtil
  router: Router
  openCv: TavOpenCv
  openCvUtil: OpenCvUtil
  h264Call: ((bytes: Uint8Array) => void) | undefined = undefined
  /** Clock, timers and diagnostic console; tests hand in their own. */
  readonly runtime: SdkRuntime

  constructor(config: InitConfig, runtime: SdkRuntime = defaultRuntime) {
    this.runtime = runtime
    this.config = config
    this.tavRinSendInterface = new SendRouter(config)
    this.tav = new TavNode(this)
    this.app = new TavApp(this)
    this.auth = new TavAuth(this)
    this.file = new TavFile(this)
    this.tavContacts = new TavContacts(this)
    this.floatW = new TavFloatW(this)
    this.h264 = new TavH264(this)
    this.http = new TavHttp(this)
    this.imageJs = this.image = new TavImageJs(this)
    this.input = new TavInput(this)
    this.ocr = new TavOcr(this)
    this.shell = new TavShell(this)
    this.proxy = new TavProxy(this)
    this.paddleOcr = new TavPaddleOcr(this)
    this.sms = new TavSms(this)
    this.touch = new TavTouch(this)
    this.ocrUtil = new OcrUtil(this)
    this.router = new Router()
    this.openCv = new TavOpenCv(this)
    this.openCvUtil = new OpenCvUtil(this)

    const { appConn, sysConn } = config
    appConn?.setOnDataFun((callId, text) => dispatchRequest(callId, text, appConn, this.router, runtime.now))
    if (sysConn) {
      sysConn.setOnDataFun((callId, text) => dispatchRequest(callId, text, sysConn, this.router, runtime.now))
      sysConn.setOnByteFun((type, bytes) => {
        if (type === ByteType_H264) this.h264Call?.(bytes)
      })
    }

    this.addEventListener('onSysCreate', () => {
      this.status.sysOk = true
      if (this.status.appOk) this.callEventListener('onAppAndSysCreate')
    })
    this.addEventListener('onAppCreate', () => this.acceptAppLogin())
    registerDeviceLoginRoutes(this)
  }

  // A failed setRunModel leaves the device waiting for the phone's next app
  // login instead of dropping this listener, so that login can still succeed.
  private async acceptAppLogin(): Promise<void> {
    try {
      await this.app.setRunModel(this.config.runModel)
    } catch (err) {
      this.runtime.diag.error('setRunModel失败', err)
      return
    }
    this.status.appOk = true
    if (this.status.sysOk) this.callEventListener('onAppAndSysCreate')
  }

  onAppCreate(fn: Callback): number {
    return this.registerReady('onAppCreate', fn, this.status.appOk)
  }
  onSysCreate(fn: Callback): number {
    return this.registerReady('onSysCreate', fn, this.status.sysOk)
  }
  onAppAndSysCreate(fn: Callback): number {
    return this.registerReady('onAppAndSysCreate', fn, this.status.appOk && this.status.sysOk)
  }
  onAppResume(fn: Callback): number { return this.addEventListener('onAppResume', fn) }
  onAppPause(fn: Callback): number { return this.addEventListener('onAppPause', fn) }
  onAppClose(fn: Callback): number { return this.addEventListener('onAppClose', fn) }
  onSysClose(fn: Callback): number { return this.addEventListener('onSysClose', fn) }

  private registerReady(name: string, fn: Callback, ready: boolean): number {
    if (ready) {
      try {
        void Promise.resolve(fn()).catch((err) => this.runtime.diag.error('回调异常', name, err))
      } catch (err) {
        this.runtime.diag.error('回调异常', name, err)
      }
    }
    return this.addEventListener(name, fn)
  }

  addEventListener(name: string, fn: Callback): number {
    let calls = this.callMap.get(name)
    if (!calls) {
      calls = new CallFun(this.runtime.diag)
      this.callMap.set(name, calls)
    }
    return calls.regCll(fn)
  }

  removeEventListener(name: string, id: number): void {
    const calls = this.callMap.get(name)
    if (!calls) {
      this.runtime.diag.warn('没有这个事件', name)
      return
    }
    calls.unRegCll(id)
  }

  callEventListener(name: string, ...args: unknown[]): void {
    const calls = this.callMap.get(name)
    if (!calls) {
      this.runtime.diag.warn('没有这个事件', name)
      return
    }
    const start = this.runtime.now()
    void calls.call(args)
    const took = this.runtime.now() - start
    if (took > SLOW_EVENT_MS) this.runtime.diag.warn('事件处理耗时过长', name, took)
  }
}
