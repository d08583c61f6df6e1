export { Conn, CONN_DEFAULTS, type ConnOptions } from './conn.ts'
export { WsConn, type WebSocketLike, type WebSocketConstructor, type WsConnectOptions } from './ws-conn.ts'
export { SendInterface, SEND_DEFAULTS, LINK_CLOSED_TEXT, type SendInterfaceOptions } from './send-interface.ts'
export {
  TcpType,
  type LinkFrame,
  type CommandReply,
  encodeFrame,
  decodeFrameBody,
  encodeCommandReply,
  decodeCommandReply,
  hasCallId,
} from './frame.ts'
export { defaultEnv, type LinkEnv, type DiagnosticConsole } from './env.ts'
