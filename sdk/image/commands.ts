// Binary commands: the bytes after the command-kind byte. Little-endian.

export const CommandKind_Image = 1
export const CommandKind_Touch = 3
export const CommandKind_Key = 4
export const CommandKind_TouchAbs = 5

export const TouchAction = { down: 1, up: 2, move: 3 } as const
export const KeyAction = { down: 1, up: 2, press: 3 } as const

function int16(what: string, value: number): number {
  const v = Math.trunc(value)
  if (!Number.isFinite(v) || v < -32768 || v > 32767) {
    throw new RangeError(`${what}超出范围(-32768~32767): ${value}`)
  }
  return v
}

function int8(what: string, value: number): number {
  const v = Math.trunc(value)
  if (!Number.isFinite(v) || v < -128 || v > 127) throw new RangeError(`${what}超出范围(-128~127): ${value}`)
  return v
}

export function encodeImageCommand(proportion = -1, quality = 100): Uint8Array {
  const out = new Uint8Array(3)
  const view = new DataView(out.buffer)
  view.setInt16(0, int16('截图比例', proportion), true)
  view.setInt8(2, int8('图片质量', quality))
  return out
}

export function encodeTouchCommand(action: number, x: number, y: number, fingerId = 10): Uint8Array {
  if (!Number.isInteger(fingerId) || fingerId < 1 || fingerId > 10) {
    throw new RangeError(`手指编号必须是1到10之间的整数: ${fingerId}`)
  }
  const out = new Uint8Array(7)
  const view = new DataView(out.buffer)
  view.setInt8(0, 1)
  view.setInt8(1, action)
  view.setInt16(2, int16('触摸坐标x', x), true)
  view.setInt16(4, int16('触摸坐标y', y), true)
  view.setInt8(6, fingerId)
  return out
}

export function encodeKeyCommand(code: number, action: number): Uint8Array {
  const out = new Uint8Array(3)
  const view = new DataView(out.buffer)
  view.setInt16(0, int16('按键码', code), true)
  view.setInt8(2, action)
  return out
}
