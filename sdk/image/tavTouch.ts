import type { TavAndroid } from '../device/tavAndroid.ts'
import { request, PREFER_SYS, SYS } from '../groups/request.ts'
import {
  CommandKind_Key,
  CommandKind_Touch,
  CommandKind_TouchAbs,
  KeyAction,
  TouchAction,
  encodeKeyCommand,
  encodeTouchCommand,
} from './commands.ts'

/** A whole number from min to max, both included. */
export function randomInt(min: number, max: number, random: () => number = Math.random): number {
  return Math.floor(random() * (max - min + 1)) + min
}

// One-way commands: call id 0, nothing awaited.
const NO_REPLY = -1

/** Gestures, single touch events and keys. */
export class TavTouch {
  android: TavAndroid
  constructor(android: TavAndroid) {
    this.android = android
  }

  /** Completes when the gesture is over on the phone, not when it is accepted. */
  async swipe(x1: number, y1: number, x2: number, y2: number, t?: number, downT = 0, upT = 0): Promise<void> {
    if (!t) t = randomInt(800, 3000, this.android.runtime.random)
    await request(this.android, 'touch', 'swipe', { x1, y1, x2, y2, t, downT, upT }, PREFER_SYS)
    await this.android.runtime.sleep(t + downT + upT)
  }

  async swipeNormalize(x1: number, y1: number, x2: number, y2: number, t?: number, downT = 0, upT = 0): Promise<void> {
    // Only a missing t is left out; a given 0 goes to the phone as it is.
    const given = t !== undefined && t !== null
    const data = given ? { x1, y1, x2, y2, t, downT, upT } : { x1, y1, x2, y2, downT, upT }
    await request(this.android, 'touch', 'swipeNormalize', data, PREFER_SYS)
    if (given) await this.android.runtime.sleep(t! + downT + upT)
  }

  click(x: number, y: number, t = 50): Promise<void> {
    if (t === 0) t = randomInt(100, 300, this.android.runtime.random)
    return this.swipe(x, y, x, y, t)
  }

  longClick(x: number, y: number, t = 1000): Promise<void> {
    return this.swipe(x, y, x, y, t)
  }

  upAll() {
    return request(this.android, 'touch', 'upAll', {}, SYS)
  }

  down(x: number, y: number, fingerId = 10) { return this.touch(CommandKind_TouchAbs, TouchAction.down, x, y, fingerId) }
  move(x: number, y: number, fingerId = 10) { return this.touch(CommandKind_TouchAbs, TouchAction.move, x, y, fingerId) }
  up(x: number, y: number, fingerId = 10) { return this.touch(CommandKind_TouchAbs, TouchAction.up, x, y, fingerId) }
  downNormalize(x: number, y: number, fingerId = 10) { return this.touch(CommandKind_Touch, TouchAction.down, x, y, fingerId) }
  moveNormalize(x: number, y: number, fingerId = 10) { return this.touch(CommandKind_Touch, TouchAction.move, x, y, fingerId) }
  upNormalize(x: number, y: number, fingerId = 10) { return this.touch(CommandKind_Touch, TouchAction.up, x, y, fingerId) }

  keyDown(code: number) { return this.key(code, KeyAction.down) }
  keyUp(code: number) { return this.key(code, KeyAction.up) }
  press(code: number) { return this.key(code, KeyAction.press) }

  private async touch(kind: number, action: number, x: number, y: number, fingerId: number): Promise<void> {
    await this.android.tavRinSendInterface.sendByte(kind, encodeTouchCommand(action, x, y, fingerId), SYS, NO_REPLY)
  }

  private async key(code: number, action: number): Promise<void> {
    await this.android.tavRinSendInterface.sendByte(CommandKind_Key, encodeKeyCommand(code, action), SYS, NO_REPLY)
  }
}
