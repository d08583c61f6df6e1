import type { LinkEndpoint } from '../link.ts'
import { InitConfig, SendChannel, requestTimeout } from './config.ts'

/** Picks the link for each request by its channel. */
export class SendRouter {
  config: InitConfig
  constructor(config: InitConfig) {
    this.config = config
  }

  getAppSendInterface(): LinkEndpoint {
    if (!this.config.appConn) throw new Error('app没有准备好')
    return this.config.appConn
  }

  getSysSendInterface(): LinkEndpoint {
    if (!this.config.sysConn) throw new Error('sys没有准备好')
    return this.config.sysConn
  }

  pick(channel: number): LinkEndpoint {
    switch (channel) {
      case SendChannel.SendChannel_App:
        return this.getAppSendInterface()
      case SendChannel.SendChannel_Sys:
        return this.getSysSendInterface()
      case SendChannel.SendChannel_PreferSys:
      case SendChannel.SendChannel_PreferSysAlt:
        return this.config.sysConn ?? this.getAppSendInterface()
      default:
        throw new Error('未知的发送通道: ' + channel)
    }
  }

  // Not async on purpose: the frame is written before this returns, so a request
  // sent from a handler goes out ahead of that handler's reply.
  sendFun(
    app: string,
    fun: string,
    data: unknown,
    channel: number = SendChannel.SendChannel_App,
    timeout: number = requestTimeout,
  ): Promise<any> {
    try {
      return this.pick(channel).sendFun(app, fun, data, timeout)
    } catch (err) {
      return Promise.reject(err)
    }
  }

  sendByte(kind: number, bytes: Uint8Array, channel: number, timeout: number = requestTimeout): Promise<any> {
    try {
      return this.pick(channel).sendByte(kind, bytes, timeout)
    } catch (err) {
      return Promise.reject(err)
    }
  }
}
