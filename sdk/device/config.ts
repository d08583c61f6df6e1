import type { LinkEndpoint } from '../link.ts'

export const RunModel = {
  model_tav: 1,
  model_adb: 2,
  model_root: 3,
  model_sys: 4,
  model_app: 5,
  model_jar: 6,
} as const

export type RunModelValue = (typeof RunModel)[keyof typeof RunModel]

export class InitConfig {
  runModel: number
  appConn?: LinkEndpoint
  sysConn?: LinkEndpoint
  constructor(runModel: number, appConn?: LinkEndpoint | null, sysConn?: LinkEndpoint | null) {
    this.runModel = runModel
    this.appConn = appConn ?? undefined
    this.sysConn = sysConn ?? undefined
  }
}

/** The link a request names. */
export const SendChannel = {
  SendChannel_App: 1,
  SendChannel_PreferSys: 2,
  SendChannel_Sys: 3,
  SendChannel_PreferSysAlt: 4,
} as const

export type SendChannelValue = (typeof SendChannel)[keyof typeof SendChannel]

export const requestTimeout = 30_000

/** One-way screen video on the sys link. */
export const ByteType_H264 = 64
