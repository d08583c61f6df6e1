import type { TavAndroid } from '../device/tavAndroid.ts'
import { SendChannel, requestTimeout } from '../device/config.ts'

export const { SendChannel_App: APP, SendChannel_PreferSys: PREFER_SYS, SendChannel_Sys: SYS } = SendChannel

/** One text request of a group through the device object's send router. */
export function request(
  android: TavAndroid,
  group: string,
  fun: string,
  data: object = {},
  channel: number = APP,
  timeout: number = requestTimeout,
): Promise<any> {
  return android.tavRinSendInterface.sendFun(group, fun, data, channel, timeout)
}
