// The frames of a device link and their pure encoders and decoders.
// All integers are little-endian.

export enum TcpType {
  TcpType_Text = 51,
  TcpType_RText = 52,
  TcpType_Command = 53,
  TcpType_RCommand = 54,
  TcpType_Ping = 55,
  TcpType_Pong = 56,
}

/** One frame: a `TcpType` with its call id, or a one-way byte message (any other type, no call id). */
export interface LinkFrame {
  type: number
  callId?: number
  payload: Uint8Array
}

/** The payload of a `TcpType_RCommand`: status 200 is success. */
export interface CommandReply {
  status: number
  data: Uint8Array
}

/** Bytes in the length field plus type byte plus call id. */
export const CALL_HEADER_SIZE = 9

export function hasCallId(type: number): boolean {
  return type >= TcpType.TcpType_Text && type <= TcpType.TcpType_Pong
}

export function encodeFrame(frame: LinkFrame): Uint8Array {
  const withId = hasCallId(frame.type)
  const head = withId ? CALL_HEADER_SIZE : 5
  const out = new Uint8Array(head + frame.payload.length)
  const view = new DataView(out.buffer)
  view.setUint32(0, out.length - 4, true)
  out[4] = frame.type
  if (withId) view.setUint32(5, frame.callId ?? 0, true)
  out.set(frame.payload, head)
  return out
}

/** Decodes a frame's body (everything after the length field). */
export function decodeFrameBody(body: Uint8Array): LinkFrame {
  if (body.length === 0) throw new Error('空的帧')
  const type = body[0]
  if (!hasCallId(type)) return { type, payload: body.subarray(1) }
  if (body.length < 5) throw new Error(`帧太短: 类型 ${type}, ${body.length} 字节`)
  const callId = new DataView(body.buffer, body.byteOffset, body.length).getUint32(1, true)
  return { type, callId, payload: body.subarray(5) }
}

export function encodeCommandReply(reply: CommandReply): Uint8Array {
  const out = new Uint8Array(4 + reply.data.length)
  new DataView(out.buffer).setInt32(0, reply.status, true)
  out.set(reply.data, 4)
  return out
}

export function decodeCommandReply(payload: Uint8Array): CommandReply {
  if (payload.length < 4) throw new Error(`指令返回太短: ${payload.length} 字节`)
  const status = new DataView(payload.buffer, payload.byteOffset, payload.length).getInt32(0, true)
  return { status, data: payload.subarray(4) }
}
