import { describe, expect, it } from 'vitest'
import { InitConfig, RunModel } from './config.ts'
import { TavAndroid } from './tavAndroid.ts'
import { FakeLink, fakeRuntime, settle } from '../testing/fakeLink.ts'

function device(opts: { app?: boolean; sys?: boolean } = {}) {
  const app = new FakeLink('app')
  const sys = new FakeLink('sys')
  const rt = fakeRuntime()
  const android = new TavAndroid(
    new InitConfig(RunModel.model_adb, opts.app === false ? undefined : app, opts.sys === false ? undefined : sys),
    rt,
  )
  let ready = 0
  android.onAppAndSysCreate(() => ready++)
  return { android, app, sys, rt, ready: () => ready }
}

describe('login handshake', () => {
  it('sys first: setRunModel goes out before the app login reply; ready once, after the 200', async () => {
    const d = device()
    let answer!: (v: unknown) => void
    d.app.answer = () => new Promise((resolve) => (answer = resolve))
    d.sys.request(1, 'device', 'sysLogin')
    d.app.request(1, 'device', 'appLogin')
    await settle()
    expect(d.app.sent).toEqual([
      { kind: 'fun', app: 'app', fun: 'setRunModel', json: '{"app":"app","fun":"setRunModel","data":{"model":2}}', timeout: 30000 },
      { kind: 'call', type: 52, callId: 1, text: '{"code":200,"msg":"","t":0}' },
    ])
    expect(d.sys.sent).toEqual([{ kind: 'call', type: 52, callId: 1, text: '{"code":200,"msg":"","t":0}' }])
    expect(d.ready()).toBe(0)
    answer(undefined)
    await settle()
    expect(d.ready()).toBe(1)
    expect(d.android.status).toEqual({ appOk: true, sysOk: true })
  })

  it('app first, setRunModel answered before the sys login: ready at the sys login', async () => {
    const d = device()
    d.app.request(1, 'device', 'appLogin')
    await settle()
    expect(d.ready()).toBe(0)
    expect(d.android.status.appOk).toBe(true)
    d.sys.request(1, 'device', 'sysLogin')
    await settle()
    expect(d.ready()).toBe(1)
  })

  it.each([
    ['a code other than 200', () => Promise.reject({ data: '', code: -1001, msg: 'no', t: 0 })],
    ['a time-out', () => Promise.reject('请求超时{"app":"app","fun":"setRunModel","data":{"model":2}}')],
  ])('setRunModel failing with %s leaves the device able to log in on the next app login', async (_n, fail) => {
    const d = device()
    d.sys.request(1, 'device', 'sysLogin')
    d.app.answer = fail
    d.app.request(1, 'device', 'appLogin')
    await settle()
    expect(d.android.status.appOk).toBe(false)
    expect(d.ready()).toBe(0)
    expect(d.rt.text()).toContain('setRunModel失败')
    d.app.answer = () => undefined
    d.app.request(2, 'device', 'appLogin')
    await settle()
    expect(d.app.funs()).toEqual(['setRunModel', 'setRunModel'])
    expect(d.ready()).toBe(1)
  })

  it('a late onAppAndSysCreate listener runs at once and again on a repeated login', async () => {
    const d = device()
    d.sys.request(1, 'device', 'sysLogin')
    d.app.request(1, 'device', 'appLogin')
    await settle()
    let late = 0
    d.android.onAppAndSysCreate(() => late++)
    expect(late).toBe(1)
    d.sys.request(2, 'device', 'sysLogin')
    await settle()
    expect(late).toBe(2)
    expect(d.ready()).toBe(2)
  })

  it('either login is accepted on either link and answered on the link that carried it', async () => {
    const d = device()
    d.sys.request(4, 'device', 'appLogin')
    d.app.request(5, 'device', 'sysLogin')
    await settle()
    expect(d.sys.sent.map((s) => s.kind + ':' + ('callId' in s ? s.callId : ''))).toEqual(['call:4'])
    expect(d.app.funs()).toEqual(['setRunModel'])
    expect(d.ready()).toBe(1)
  })

  it('answers an unknown phone request with -1001', async () => {
    const d = device()
    d.app.request(8, 'x', 'y')
    await settle()
    expect(d.app.sent).toEqual([{ kind: 'call', type: 52, callId: 8, text: '{"data":"","code":-1001,"t":0}' }])
  })
})

describe('events', () => {
  it.each([
    [1000, false],
    [1001, true],
  ])('a listener taking %i ms before its first wait warns: %s', (ms, warns) => {
    const d = device()
    d.android.addEventListener('onAppResume', () => {
      d.rt.clock += ms
    })
    d.android.callEventListener('onAppResume')
    expect(d.rt.text().includes('事件处理耗时过长')).toBe(warns)
  })

  it('warns about events nobody registered, when fired or removed', () => {
    const d = device()
    d.android.callEventListener('nope')
    d.android.removeEventListener('nope2', 0)
    expect(d.rt.lines.filter((l) => l.args[0] === '没有这个事件').map((l) => l.args[1])).toEqual(['nope', 'nope2'])
  })

  it('hands each listener the arguments as one list', async () => {
    const d = device()
    const got: unknown[] = []
    d.android.onAppPause((args: unknown) => got.push(args))
    d.android.callEventListener('onAppPause', 1, 'two')
    expect(got).toEqual([[1, 'two']])
  })

  it('passes video messages of the sys link to h264Call and drops everything else', () => {
    const d = device()
    const got: number[][] = []
    d.sys.onByte(64, Uint8Array.of(1, 2))
    d.android.h264Call = (bytes) => got.push([...bytes])
    d.sys.onByte(64, Uint8Array.of(3))
    d.sys.onByte(65, Uint8Array.of(4))
    expect(got).toEqual([[3]])
  })
})

describe('missing links', () => {
  it.each([
    ['no sys link: shell fails at once', { sys: false }, (a: TavAndroid) => a.shell.executeCommand('ls'), 'sys没有准备好'],
    ['no sys link: a key fails at once', { sys: false }, (a: TavAndroid) => a.touch.press(4), 'sys没有准备好'],
    ['no sys link: the shell clipboard fails at once', { sys: false }, (a: TavAndroid) => a.input.setShellClipboardContent('x'), 'sys没有准备好'],
    ['no app link: getDeviceInfo fails', { app: false }, (a: TavAndroid) => a.app.getDeviceInfo(), 'app没有准备好'],
    ['no links: a screenshot fails', { app: false, sys: false }, (a: TavAndroid) => a.image.getImageBuf(), 'app没有准备好'],
    ['no links: swipe (prefer sys) fails', { app: false, sys: false }, (a: TavAndroid) => a.touch.swipe(1, 2, 3, 4, 5), 'app没有准备好'],
  ])('%s', async (_n, opts, call, message) => {
    const d = device(opts)
    await expect(call(d.android)).rejects.toThrow(message)
    expect([...d.app.sent, ...d.sys.sent]).toEqual([])
  })

  it('without a sys link a screenshot goes over the app link', async () => {
    const d = device({ sys: false })
    d.app.answerByte = () => Uint8Array.of(9)
    expect(await d.android.image.getImageBuf()).toEqual(Uint8Array.of(9))
    expect(d.app.sent).toEqual([{ kind: 'byte', type: 1, hex: '01 FF FF 64', timeout: 30000 }])
  })
})
