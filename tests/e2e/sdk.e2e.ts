import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import { keyCode } from '../../sdk/index.ts'
import { connectDevice, startPhone, type Device } from './sdk-phone.ts'
import { requestTable } from './sdk-request-table.ts'
import type { PhoneSim } from './support/phone-sim.ts'

describe('every request of the groups, as the phone receives it', () => {
  let sim: PhoneSim
  let device: Device

  beforeAll(async () => {
    sim = await startPhone('127.0.0.41')
    device = connectDevice(sim)
    await device.ready
    await sim.nextFrame({ type: 51, link: 'app' }) // the handshake's setRunModel
  })
  afterAll(async () => {
    device?.close()
    await sim?.stop()
  })

  it.each(requestTable)('%s', async (_label, call, app, fun, data, link, timeout) => {
    const before = [...(device.app?.timeouts ?? []), ...(device.sys?.timeouts ?? [])].length
    await Promise.allSettled([call(device.android)])
    const frame = await sim.nextFrame({ type: 51 }, 20_000)
    expect({ link: frame.link, text: frame.text }).toEqual({ link, text: `{"app":"${app}","fun":"${fun}","data":${data}}` })
    const sent = [...(device.app?.timeouts ?? []), ...(device.sys?.timeouts ?? [])]
    expect(sent.length).toBe(before + 1)
    expect((link === 'app' ? device.app : device.sys)!.timeouts.at(-1)).toEqual({ app, fun, timeout })
  })

  it.each([
    ['screenshot', (d: Device) => d.android.image.getImageBuf(), 'sys', 1, '01ffff64'],
    ['down(5, 6)', (d: Device) => d.android.touch.down(5, 6), 'sys', 0, '050101050006000a'],
    ['press(BACK)', (d: Device) => d.android.touch.press(keyCode.KEYCODE_BACK), 'sys', 0, '04040003'],
    ['upNormalize(100, 200, 3)', (d: Device) => d.android.touch.upNormalize(100, 200, 3), 'sys', 0, '03010264' + '00c80003'],
  ])('binary %s is sent byte for byte', async (_label, call, link, awaited, payload) => {
    await call(device)
    const frame = await sim.nextFrame({ type: 53 }, 20_000)
    expect([frame.link, frame.callId === 0 ? 0 : 1, frame.payload]).toEqual([link, awaited, payload])
  })

  it('records touches and keys decoded, and never answers them', async () => {
    await device.android.touch.move(-3, 1000, 2)
    const touch = await sim.next((r) => r.event === 'touch' && r.x === -3)
    expect(touch).toMatchObject({ link: 'sys', action: 3, x: -3, y: 1000, fingerId: 2 })
  })

  it('serves the phone side the tool reads', async () => {
    const a = device.android
    expect(await a.app.getDeviceInfo()).toEqual({ packName: 'com.tavrin.sim', screenWidth: 360, screenHeight: 640 })
    expect(await a.auth.openAllFile(false)).toBe(true)
    expect(await a.auth.openSms(false)).toBe(false)
    await sim.command({ cmd: 'auth', granted: { openSms: true } })
    expect(await a.auth.openSms(false)).toBe(true)
    expect((await a.ocr.ocr()).map((r) => r.text)).toEqual(['设置', '确定'])
    await a.shell.executeCommand('pm grant com.tavrin.sim android.permission.READ_SMS')
    expect(await sim.next((r) => r.event === 'shell' && String(r.shell).startsWith('pm grant'))).toMatchObject({ link: 'sys', shell: 'pm grant com.tavrin.sim android.permission.READ_SMS' })
    const root = (await a.tav.getNode())!
    const tree = await root.toJson()
    expect([tree.className, tree.children.length, tree.children[1]!.children[0]!.text]).toEqual(['android.widget.FrameLayout', 3, '确定'])
    const ok = await a.tav.findView({ text: '确定', isClickable: true })
    expect((await ok!.toJson()).resourceId).toBe('com.demo:id/ok')
    expect(await a.tav.findView({ boundsInScreenLeft: 180, text: '取消' }).then((n) => n?.nodeId)).toBe(5)
    expect(await a.tav.findView({ text: '没有' })).toBeUndefined()
    const list = (await ok!.getParentNode())!
    expect((await list.findViews({ isClickable: true })).map((n) => n.nodeId)).toEqual([4, 5])
    expect(await (await list.getChildNode(1))!.toJson().then((j) => j.text)).toBe('取消')
    await expect(a.tav.tav.getChildNode(1, 'first' as unknown as number)).rejects.toMatchObject({ code: -1006 })
    await expect(a.tav.tav.toJson(99, false)).rejects.toMatchObject({ code: -1003, msg: '节点不存在' })
    expect(await a.tav.tav.getParentNode(4)).toBe(3)
  })

  it("answers the phone's own requests and hands its video to h264Call", async () => {
    const video: number[][] = []
    device.android.h264Call = (bytes) => video.push([...bytes])
    await sim.command({ cmd: 'send', link: 'sys', frame: { type: 64, hex: '00000001' } })
    const { callId } = await sim.command({ cmd: 'call', link: 'app', request: { app: 'x', fun: 'y', data: {} } })
    const reply = await sim.nextFrame({ link: 'app', type: 52, callId: callId as number })
    expect(JSON.parse(reply.text!)).toMatchObject({ data: '', code: -1001 })
    expect(video).toEqual([[0, 0, 0, 1]])
    device.android.h264Call = undefined
  })

  it('findViewEx waits past its own t for the phone', async () => {
    await sim.command({ cmd: 'reply', match: { fun: 'findViewEx' }, code: 200, data: 4, delayMs: 300, once: true })
    const found = await device.android.tav.findViewEx({ text: '确定' }, 100)
    expect(found?.nodeId).toBe(4)
  })
})

describe('login against the phone', () => {
  let sim: PhoneSim | undefined
  let device: Device | undefined
  afterEach(async () => {
    device?.close()
    await sim?.stop()
    sim = device = undefined
  })

  // A request answered on each link after everything the phone sent before it:
  // the tool has handled all of that, so a count read now is final.
  async function settled(d: Device) {
    await Promise.allSettled([d.android.app.getDeviceInfo(), d.android.app.getDeviceInfoSys()])
  }

  // On the app link, in order: the setRunModel frame, and the tool's reply to the app login.
  async function appLinkOrder(s: PhoneSim) {
    const frames: string[] = []
    for (let i = 0; i < 2; i++) {
      const f = await s.next((r) => r.event === 'frame' && r.link === 'app' && (r.type === 51 || r.type === 52))
      frames.push(f.type === 51 ? String(f.text) : 'loginReply')
    }
    return frames
  }

  it.each([
    ['sys first', { order: 'sys-first' }, '127.0.0.42'],
    ['app first', { order: 'app-first', gapMs: 50 }, '127.0.0.43'],
    ['app first, sys much later', { order: 'app-first', gapMs: 400 }, '127.0.0.44'],
  ])('%s: setRunModel precedes the login reply; ready exactly once', async (_label, login, address) => {
    sim = await startPhone(address, { login })
    device = connectDevice(sim)
    await device.ready
    expect(await appLinkOrder(sim)).toEqual(['{"app":"app","fun":"setRunModel","data":{"model":2}}', 'loginReply'])
    await settled(device)
    expect(device.readyCount()).toBe(1)
    expect(device.android.status).toEqual({ appOk: true, sysOk: true })
  })

  // Round two: the sys login fires it (app still ok), and so does the app login's new setRunModel.
  it('repeated logins fire onAppAndSysCreate again', async () => {
    sim = await startPhone('127.0.0.45', { login: { repeat: 2, gapMs: 30 } })
    device = connectDevice(sim)
    await device.ready
    // The second round ends with the tool's second setRunModel.
    for (let round = 0; round < 2; round++) {
      await sim.next((r) => r.event === 'frame' && r.link === 'app' && r.type === 51 && String(r.text).includes('setRunModel'))
    }
    await settled(device)
    expect(device.readyCount()).toBe(3)
  })

  it('after a failed setRunModel the next app login still connects the device', async () => {
    sim = await startPhone('127.0.0.46')
    await sim.command({ cmd: 'reply', match: { fun: 'setRunModel' }, code: -1001, msg: '拒绝', once: true })
    const d = (device = connectDevice(sim))
    await sim.next((r) => r.event === 'frame' && r.type === 51 && String(r.text).includes('setRunModel'))
    await expect.poll(() => d.diag.join('\n')).toContain('setRunModel失败')
    expect(device.android.status).toEqual({ appOk: false, sysOk: true })
    expect(device.readyCount()).toBe(0)
    await sim.command({ cmd: 'login', link: 'app' })
    await device.ready
    expect(device.readyCount()).toBe(1)
  })

  it('a listener registered after the handshake runs at once', async () => {
    sim = await startPhone('127.0.0.47')
    device = connectDevice(sim)
    await device.ready
    let late = 0
    device.android.onAppAndSysCreate(() => late++)
    expect(late).toBe(1)
  })
})

describe('missing links', () => {
  let sim: PhoneSim
  beforeAll(async () => {
    sim = await startPhone('127.0.0.48', { login: { auto: false } })
  })
  afterAll(() => sim?.stop())

  it('without a sys link: shell and keys fail at once, screenshots go over the app link', async () => {
    const device = connectDevice(sim, ['app'])
    await expect(device.android.shell.executeCommand('ls')).rejects.toThrow('sys没有准备好')
    await expect(device.android.touch.press(keyCode.KEYCODE_HOME)).rejects.toThrow('sys没有准备好')
    const jpeg = await device.android.image.getImageBuf()
    expect([...jpeg.subarray(0, 2)]).toEqual([0xff, 0xd8])
    const frame = await sim.nextFrame({ type: 53 })
    expect([frame.link, frame.payload]).toEqual(['app', '01ffff64'])
    device.close()
  })

  it('without links: requests fail with "app没有准备好"', async () => {
    const device = connectDevice(sim, [])
    await expect(device.android.image.getImageBuf()).rejects.toThrow('app没有准备好')
    await expect(device.android.app.getDeviceInfo()).rejects.toThrow('app没有准备好')
  })

  it('a screenshot failing once is retried and returns the second answer', async () => {
    const device = connectDevice(sim, ['sys', 'app'])
    await sim.command({ cmd: 'reply', match: { kind: 1 }, status: -1004, text: '截图失败', once: true })
    const jpeg = await device.android.image.getImageBuf()
    expect([...jpeg.subarray(0, 2)]).toEqual([0xff, 0xd8])
    const served = await sim.next((r) => r.event === 'scripted' && (r.action as { text?: string }).text === '截图失败', 20_000)
    expect(served.link).toBe('sys')
    device.close()
  })
})

