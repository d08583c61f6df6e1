import { SendInterface, WsConn, defaultEnv, type LinkEnv, type WebSocketConstructor, type WebSocketLike } from '@link/index.ts'
import type { TavAndroid } from '@sdk'
import type { SdkRuntime } from '@sdk/runtime.ts'
import type { SdkModule as WholeSdk } from '@ui/sdkModule'
import { deviceLinkUrl } from './deviceLinkUrl'

/** What a connection takes from the device SDK. */
export type SdkModule = Pick<WholeSdk, 'TavAndroid' | 'InitConfig' | 'RunModel'>

export type Timers = Pick<LinkEnv, 'setTimeout' | 'clearTimeout'>

/** How links are made; tests hand in a fake WebSocket and their own timers. */
export interface LinkFactory {
  WebSocket?: WebSocketConstructor
  env?: LinkEnv
  runtime?: SdkRuntime
}

export interface LinkSide {
  ws: WebSocketLike
  conn: WsConn
}

/** One attempt's device object and the two sockets under it. */
export interface DeviceLinks {
  android: TavAndroid
  sys: LinkSide
  app: LinkSide
}

/**
 * The sys link, then the app link, on one address and port, and the device object
 * over both. Both addresses are checked before the first socket is made.
 */
export function openDeviceLinks(sdk: SdkModule, ip: string, port: number, factory: LinkFactory = {}): DeviceLinks {
  const sysUrl = deviceLinkUrl(ip, port, '/wsSys')
  const appUrl = deviceLinkUrl(ip, port, '/wsApp')
  const env = factory.env ?? defaultEnv
  const open = (url: string) => {
    const conn = WsConn.connect(url, { WebSocket: factory.WebSocket, env })
    return { conn, endpoint: new SendInterface(conn, { env }) }
  }
  const sys = open(sysUrl)
  let app: ReturnType<typeof open>
  try {
    app = open(appUrl)
  } catch (error) {
    sys.conn.close()
    throw error
  }
  const config = new sdk.InitConfig(sdk.RunModel.model_adb, app.endpoint, sys.endpoint)
  const android = factory.runtime ? new sdk.TavAndroid(config, factory.runtime) : new sdk.TavAndroid(config)
  return {
    android,
    sys: { ws: sys.conn.ws, conn: sys.conn },
    app: { ws: app.conn.ws, conn: app.conn },
  }
}

/** Closes both links of a device object (their streams and so their sockets). */
export function closeDeviceLinks(android: TavAndroid | null | undefined): void {
  if (!android) return
  android.config.appConn?.conn.close()
  android.config.sysConn?.conn.close()
}

export type LoginOutcome = 'ok' | 'timeout' | 'sys' | 'app'

export interface LoginWait {
  timeoutMs: number
  timers: Timers
  /** Whether an error or close of either socket ends the wait (the first connection), or only the time-out does (the relink). */
  watchSockets: boolean
}

/**
 * The first of: both logins done over two open links, the time-out, and (when watched)
 * an error or close of either socket. Everything is installed before this returns, so
 * no event of the new sockets can come first. A login reported after a link has
 * closed never counts as success.
 */
export function waitForLogin(links: DeviceLinks, wait: LoginWait): Promise<LoginOutcome> {
  return new Promise((resolve) => {
    let decided = false
    let listener = -1
    const decide = (outcome: LoginOutcome) => {
      if (decided) return
      decided = true
      wait.timers.clearTimeout(timer)
      if (listener >= 0) links.android.removeEventListener('onAppAndSysCreate', listener)
      resolve(outcome)
    }
    const timer = wait.timers.setTimeout(() => decide('timeout'), wait.timeoutMs)
    listener = links.android.onAppAndSysCreate(() => {
      const closed = links.sys.conn.isClosed ? 'sys' : links.app.conn.isClosed ? 'app' : null
      if (closed === null) decide('ok')
      else if (wait.watchSockets) decide(closed)
    })
    if (wait.watchSockets) {
      for (const side of ['sys', 'app'] as const) {
        links[side].ws.addEventListener('error', () => decide(side))
        links[side].ws.addEventListener('close', () => decide(side))
      }
    }
  })
}
