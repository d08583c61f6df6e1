import type { TavAndroid } from '../device/tavAndroid.ts'
import { request, SYS } from './request.ts'

const withdrawn = (name: string) =>
  Promise.reject(new Error(`android.app.${name}() 已废弃：底层无真实落点，不再作为正式可用能力暴露`))

export interface DeviceInfo {
  packName: string
  screenWidth: number
  screenHeight: number
  [key: string]: unknown
}

export class TavApp {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }
  private send(fun: string, data: object = {}, channel?: number, timeout?: number) {
    return request(this.android, 'app', fun, data, channel, timeout)
  }

  registerRouteApp(app: string, fun: string) { return this.send('registerRouteApp', { app, fun }) }
  registerRouteSys(app: string, fun: string) { return this.send('registerRouteSys', { app, fun }, SYS) }
  getDeviceInfoSys() { return this.send('getDeviceInfoSys', {}, SYS) }
  installApp(path: string) { return this.send('installApp', { path }) }
  toast(msg: string, t: number) { return this.send('toast', { msg, t }) }
  setRunModel(model: number) { return this.send('setRunModel', { model }) }
  getRam() { return this.send('getRam') }
  openPm() { return this.send('openPm') }
  getDeviceInfo(): Promise<DeviceInfo> { return this.send('getDeviceInfo') }
  showIcon(show: boolean) { return this.send('showIcon', { show }) }
  showTaskBar(show: boolean) { return this.send('showTaskBar', { show }) }
  quit() { return this.send('quit') }
  openAppInfo(packName: string) { return this.send('openAppInfo', { packName }) }
  runApp(packName: string) { return this.send('runApp', { packName }) }
  backToSelf() { return this.send('backToSelf') }
  getAppList() { return this.send('getAppList') }
  getSdkBuildTime() { return this.send('getSdkBuildTime') }
  setProxy(host: string, port: number) { return this.send('setProxy', { host, port }) }
  clearProxy() { return this.send('clearProxy') }
  getProxy() { return this.send('getProxy') }
  loadUrl(url: string) { return this.send('loadUrl', { url }) }
  loadPlugin(path: string) { return this.send('loadPlugin', { path }, undefined, 60_000) }
  listPlugins() { return this.send('listPlugins') }
  unloadPlugin(name: string) { return this.send('unloadPlugin', { name }) }
  TavUUID(): Promise<never> { return withdrawn('TavUUID') }
  getDeveloperId(): Promise<never> { return withdrawn('getDeveloperId') }
}
