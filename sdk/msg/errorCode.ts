// Result codes of the device protocol.
export const ErrorCode = {
  SUCCESS: 200,
  ERR_DEFAULT: -1001,
  ERR_PERMISSION: -1002,
  ERR_NODE_NOT_FOUND: -1003,
  ERR_SCREENSHOT: -1004,
  ERR_PLUGIN: -1005,
  ERR_PARAM: -1006,
  ERR_ROUTE_NOT_FOUND: -1007,
} as const

export type ErrorCodeValue = (typeof ErrorCode)[keyof typeof ErrorCode]
