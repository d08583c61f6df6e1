import { describe, expect, it } from 'vitest'
import { InitConfig, RunModel } from '../device/config.ts'
import { TavAndroid } from '../device/tavAndroid.ts'
import { FakeLink, fakeRuntime } from '../testing/fakeLink.ts'
import { keyCode } from './keyCode.ts'
import { TavImageInfoJs } from './tavImageInfo.ts'

function device(random = 0) {
  const app = new FakeLink('app')
  const sys = new FakeLink('sys')
  const rt = fakeRuntime(random)
  return { android: new TavAndroid(new InitConfig(RunModel.model_adb, app, sys), rt), app, sys, rt }
}

describe('binary commands', () => {
  it.each([
    ['down(5, 6)', (a: TavAndroid) => a.touch.down(5, 6), '05 01 01 05 00 06 00 0A'],
    ['move(-1, 300, 2)', (a: TavAndroid) => a.touch.move(-1, 300, 2), '05 01 03 FF FF 2C 01 02'],
    ['up(5.9, 6, 10): the fraction is dropped', (a: TavAndroid) => a.touch.up(5.9, 6, 10), '05 01 02 05 00 06 00 0A'],
    ['downNormalize(32767, -32768, 1)', (a: TavAndroid) => a.touch.downNormalize(32767, -32768, 1), '03 01 01 FF 7F 00 80 01'],
    ['upNormalize(1, 2)', (a: TavAndroid) => a.touch.upNormalize(1, 2), '03 01 02 01 00 02 00 0A'],
    ['press(BACK)', (a: TavAndroid) => a.touch.press(keyCode.KEYCODE_BACK), '04 04 00 03'],
    ['keyDown(ENTER)', (a: TavAndroid) => a.touch.keyDown(keyCode.KEYCODE_ENTER), '04 42 00 01'],
    ['keyUp(PROFILE_SWITCH)', (a: TavAndroid) => a.touch.keyUp(keyCode.KEYCODE_PROFILE_SWITCH), '04 20 01 02'],
  ])('%s goes one-way on the sys link as %s', async (_n, call, bytes) => {
    const d = device()
    await expect(call(d.android)).resolves.toBeUndefined()
    expect(d.sys.sent).toEqual([{ kind: 'byte', type: Number.parseInt(bytes, 16), hex: bytes, timeout: -1 }])
  })

  it.each([
    ['finger 0', (a: TavAndroid) => a.touch.up(5, 6, 0), '手指编号'],
    ['finger 11', (a: TavAndroid) => a.touch.up(5, 6, 11), '手指编号'],
    ['finger 1.5', (a: TavAndroid) => a.touch.downNormalize(5, 6, 1.5), '手指编号'],
    ['x 32768', (a: TavAndroid) => a.touch.down(32768, 6), '触摸坐标x超出范围'],
    ['y -32769', (a: TavAndroid) => a.touch.move(0, -32769), '触摸坐标y超出范围'],
    ['x NaN', (a: TavAndroid) => a.touch.down(Number.NaN, 6), '触摸坐标x超出范围'],
    ['key 65536', (a: TavAndroid) => a.touch.press(65536), '按键码超出范围'],
  ])('%s fails with a clear error and sends nothing', async (_n, call, message) => {
    const d = device()
    await expect(call(d.android)).rejects.toThrow(message)
    expect(d.sys.sent).toEqual([])
  })

  it('knows all 289 key codes by name', () => {
    const entries = Object.entries(keyCode)
    expect(entries.length).toBe(289)
    expect(entries.map(([, v]) => v)).toEqual([...Array(289).keys()])
    expect(keyCode).toMatchObject({
      KEYCODE_UNKNOWN: 0, KEYCODE_HOME: 3, KEYCODE_0: 7, KEYCODE_A: 29, KEYCODE_Z: 54, KEYCODE_ENTER: 66,
      KEYCODE_DEL: 67, KEYCODE_F12: 142, KEYCODE_NUMPAD_9: 153, KEYCODE_APP_SWITCH: 187, KEYCODE_BUTTON_16: 203,
      KEYCODE_3D_MODE: 206, KEYCODE_11: 227, KEYCODE_TV_TIMER_PROGRAMMING: 258, KEYCODE_STEM_3: 267,
      KEYCODE_ALL_APPS: 284, KEYCODE_PROFILE_SWITCH: 288,
    })
  })
})

describe('gestures', () => {
  it.each([
    ['click(100, 200)', (a: TavAndroid) => a.touch.click(100, 200), 0, '{"x1":100,"y1":200,"x2":100,"y2":200,"t":50,"downT":0,"upT":0}', [50]],
    ['click(100, 200, 0) draws t from 100..300', (a: TavAndroid) => a.touch.click(100, 200, 0), 0.9999, '{"x1":100,"y1":200,"x2":100,"y2":200,"t":300,"downT":0,"upT":0}', [300]],
    ['longClick(1, 2)', (a: TavAndroid) => a.touch.longClick(1, 2), 0, '{"x1":1,"y1":2,"x2":1,"y2":2,"t":1000,"downT":0,"upT":0}', [1000]],
    ['swipe without t draws 800..3000', (a: TavAndroid) => a.touch.swipe(1, 2, 3, 4), 0, '{"x1":1,"y1":2,"x2":3,"y2":4,"t":800,"downT":0,"upT":0}', [800]],
    ['swipe waits t + downT + upT', (a: TavAndroid) => a.touch.swipe(1, 2, 3, 4, 10, 20, 30), 0, '{"x1":1,"y1":2,"x2":3,"y2":4,"t":10,"downT":20,"upT":30}', [60]],
    ['swipeNormalize without t sends no t and waits not', (a: TavAndroid) => a.touch.swipeNormalize(1, 2, 3, 4), 0, '{"x1":1,"y1":2,"x2":3,"y2":4,"downT":0,"upT":0}', []],
    ['swipeNormalize with t 0 sends it and waits downT + upT', (a: TavAndroid) => a.touch.swipeNormalize(1, 2, 3, 4, 0, 5, 6), 0, '{"x1":1,"y1":2,"x2":3,"y2":4,"t":0,"downT":5,"upT":6}', [11]],
  ])('%s', async (_n, call, random, data, slept) => {
    const d = device(random)
    await call(d.android)
    const fun = (d.sys.sent[0] as { fun: string }).fun
    expect(d.sys.sent).toEqual([{ kind: 'fun', app: 'touch', fun, json: `{"app":"touch","fun":"${fun}","data":${data}}`, timeout: 30000 }])
    expect(d.rt.slept).toEqual(slept)
  })
})

describe('screenshot bytes', () => {
  it.each([
    ['the first attempt succeeds', ['ok'], 1],
    ['a status other than 200, then success', ['截图失败', 'ok'], 2],
    ['a time-out, then success', ['请求超时53', 'ok'], 2],
  ])('%s', async (_n, script, attempts) => {
    const d = device()
    const answers = [...script]
    d.sys.answerByte = () => {
      const a = answers.shift()
      if (a !== 'ok') throw a
      return Uint8Array.of(0xff, 0xd8)
    }
    expect(await d.android.image.getImageBuf()).toEqual(Uint8Array.of(0xff, 0xd8))
    expect(d.sys.sent.length).toBe(attempts)
    expect(d.sys.sent.every((s) => s.kind === 'byte' && s.hex === '01 FF FF 64' && s.timeout === 30000)).toBe(true)
  })

  it('gives the second failure to the caller; getImgProportion does not retry', async () => {
    const d = device()
    let n = 0
    d.sys.answerByte = () => {
      throw 'fail ' + ++n
    }
    await expect(d.android.image.getImageBuf(50, 80)).rejects.toBe('fail 2')
    await expect(d.android.image.getImgProportion(50, 80)).rejects.toBe('fail 3')
    expect(d.sys.sent.map((s) => (s as { hex: string }).hex)).toEqual(['01 32 00 50', '01 32 00 50', '01 32 00 50'])
  })

  it.each([
    ['getImg with x2 not above x1', (a: TavAndroid) => a.image.getImg(50, 0, 50, 10), '截图区域无效'],
    ['getImg with y2 above y1', (a: TavAndroid) => a.image.getImg(0, 20, 10, 10), '截图区域无效'],
    ['loader releaseResource', (a: TavAndroid) => Promise.resolve().then(() => a.image.releaseResource()), 'Method not implemented.'],
    ['image getImgBuf', (a: TavAndroid) => new TavImageInfoJs({} as never, a).getImgBuf(), 'Method not implemented.'],
    ['withdrawn TavUUID', (a: TavAndroid) => a.app.TavUUID(), 'android.app.TavUUID() 已废弃：底层无真实落点，不再作为正式可用能力暴露'],
    ['withdrawn getDeveloperId', (a: TavAndroid) => a.app.getDeveloperId(), 'android.app.getDeveloperId() 已废弃：底层无真实落点，不再作为正式可用能力暴露'],
  ])('%s fails without sending', async (_n, call, message) => {
    const d = device()
    await expect(call(d.android)).rejects.toThrow(message)
    expect([...d.app.sent, ...d.sys.sent]).toEqual([])
  })
})
