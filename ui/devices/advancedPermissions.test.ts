import { describe, expect, it } from 'vitest'
import { reactive } from 'vue'
import { activationCommand } from './advancedPermissions'
import type { FakePhone, PhoneScript } from './testing/fakePhone'
import { flush } from './testing/manualClock'
import { settled, startManager, type Harness } from './testing/managerHarness'

const IP = '127.0.0.7'
const PKG = 'com.tavrin.app'
const CHECKS = ['openAllFile', 'openFloatWindow', 'openInput', 'openSms', 'openContacts', 'openNotification', 'openMustPermissions']
const NAMES = ['文件读写', '悬浮窗', '输入法', '短信', '通讯录', '通知栏', '必要权限']
const allOn = (accessibility: boolean) => ({
  ...Object.fromEntries(CHECKS.map((c) => [c, true])),
  openAccessibilityService: accessibility,
})

const GRANT_LINES = [
  `appops set ${PKG} MANAGE_EXTERNAL_STORAGE allow`,
  `appops set ${PKG} SYSTEM_ALERT_WINDOW allow`,
  `ime enable ${PKG}/.service.InputServer`,
  `ime set ${PKG}/.service.InputServer`,
  `pm grant ${PKG} android.permission.READ_SMS`,
  `pm grant ${PKG} android.permission.SEND_SMS`,
  `pm grant ${PKG} android.permission.READ_CONTACTS`,
  `pm grant ${PKG} android.permission.WRITE_CONTACTS`,
  `pm grant ${PKG} android.permission.POST_NOTIFICATIONS`,
  `pm grant ${PKG} android.permission.READ_PHONE_STATE`,
]

// The last line of each step's grant turns its permission on.
const TURNS_ON: Record<string, string> = Object.fromEntries(
  [0, 1, 3, 5, 7, 8, 9].map((line, step) => [GRANT_LINES[line], CHECKS[step]]),
)

/** The phone app restarts 300 ms after the instrumentation line, with its accessibility service on. */
function restartsOnInstrument(h: Harness, relogin = true) {
  return (line: string, phone: FakePhone) => {
    if (!line.includes('am instrument')) return
    h.clock.schedule(() => {
      phone.script.granted = { ...phone.script.granted, openAccessibilityService: true }
      if (!relogin) phone.script.login = 'never'
      phone.closeAll()
    }, 300)
  }
}

async function advanced(script: (h: Harness) => PhoneScript) {
  const h = await startManager()
  const phone = h.net.add(IP, 19011, {})
  phone.script = script(h)
  const since = h.logger.logs.length
  expect(await settled(h.clock, h.manager.connectToDevice(IP, null, 'P', 'advanced'))).toBe(true)
  const first = h.manager.getDeviceList()[0].android
  const grantLines = () => h.logger.logs.slice(since).filter((e) => e.tag === '权限申请').map((e) => `${e.level} ${e.content}`)
  return { h, phone, first, grantLines }
}

describe('grantAdvancedPermissions', () => {
  it('with everything on: seven "已开启" lines and no shell line', async () => {
    const { h, phone, grantLines } = await advanced(() => ({ granted: allOn(true) }))
    await h.clock.advance(1_000)
    expect(grantLines()).toEqual([
      `info 开始为设备 ${IP} 申请高级权限...`,
      `info 包名: ${PKG}`,
      ...NAMES.map((n) => `info ${n} — 已开启`),
      'info 无障碍 — 已开启',
      'info 高级权限申请完成',
    ])
    expect(phone.shell).toEqual([])
  })

  it.each([
    ['work', (line: string, phone: FakePhone) => {
      const check = TURNS_ON[line]
      if (check) phone.script.granted = { ...phone.script.granted, [check]: true }
    }, '授权成功'],
    ['do nothing', () => {}, '授权后仍未生效'],
  ])('grants that %s: the exact shell lines in order, a second check 1 s after each grant', async (_n, onShell, outcome) => {
    const { h, phone, grantLines } = await advanced(() => ({ granted: { openAccessibilityService: true }, onShell }))
    const checks = () => phone.requests.filter((r) => r.app === 'auth').map((r) => `${r.fun}:${String(r.data.open)}`)
    await flush()
    // The first grant ran; its second check waits for the 1 s pause.
    expect(phone.shell).toEqual(GRANT_LINES.slice(0, 1))
    expect(checks()).toEqual(['openAllFile:false'])
    await h.clock.advance(999)
    expect(checks()).toEqual(['openAllFile:false'])
    await h.clock.advance(1)
    expect(checks()).toEqual(['openAllFile:false', 'openAllFile:false', 'openFloatWindow:false'])
    await h.clock.advance(10_000)
    expect(phone.shell).toEqual(GRANT_LINES)
    expect(grantLines().slice(2)).toEqual([
      ...NAMES.flatMap((n) => [`info ${n} — 正在授予...`, `info ${n} — ${outcome}`]),
      'info 无障碍 — 已开启',
      'info 高级权限申请完成',
    ])
  })

  it('a failing check or command warns for its step and the next step runs', async () => {
    const { h, grantLines } = await advanced(() => ({
      granted: { ...allOn(true), openSms: false },
      fail: { openFloatWindow: 'no window', executeCommand: 'no shell' },
    }))
    await h.clock.advance(5_000)
    expect(grantLines().filter((l) => l.startsWith('warn'))).toEqual([
      'warn 悬浮窗 — 授权失败: {"data":"","code":-1,"msg":"no window","t":0}',
      'warn 短信 — 授权失败: {"data":"","code":-1,"msg":"no shell","t":0}',
    ])
    expect(grantLines()).toContain('info 通讯录 — 已开启')
    expect(grantLines().at(-1)).toBe('info 高级权限申请完成')
  })

  it('accessibility off: activation, 8 s, a relink on the same port, the record takes the new device, 2 s, the second check', async () => {
    const { h, phone, first, grantLines } = await advanced((h) => ({
      granted: allOn(false),
      onShell: restartsOnInstrument(h),
    }))
    await h.clock.advance(7_999)
    expect(phone.shell).toEqual([activationCommand(PKG)])
    expect(h.net.created).toHaveLength(2)
    expect(h.manager.getDeviceList()[0].onLine).toBe(false)
    await h.clock.advance(1)
    expect(h.net.created.slice(2)).toEqual([`ws://${IP}:19011/wsSys`, `ws://${IP}:19011/wsApp`])
    await h.clock.advance(3_000)
    const record = h.manager.getDeviceList()[0]
    expect(record.onLine).toBe(true)
    expect(record.android).not.toBe(first)
    expect(reactive({ android: record.android }).android).toBe(record.android)
    expect(h.manager.getCurrentDevice()).toBe(record)
    expect(grantLines().slice(-6)).toEqual([
      'info 无障碍 — 正在通过 am instrument 激活（App 将重启）...',
      'info 等待 App 重启（8秒）...',
      'info 重新连接 SDK...',
      'info SDK 重新连接成功',
      'info 无障碍 — 授权成功',
      'info 高级权限申请完成',
    ])
    expect(h.lines('warn')).toEqual(['设备 P 已断开连接', '设备 P 已断开连接'])
    // A close of the new links marks the record offline again.
    phone.closeAll()
    await flush()
    expect(record.onLine).toBe(false)
  })

  it('a restarted app that never logs in again: "重连超时" after 20 s, the relink\'s links closed', async () => {
    const { h, first, grantLines } = await advanced((h) => ({
      granted: allOn(false),
      onShell: restartsOnInstrument(h, false),
    }))
    await h.clock.advance(8_000 + 19_999)
    expect(grantLines().at(-1)).toBe('info 重新连接 SDK...')
    await h.clock.advance(1)
    expect(grantLines().slice(-2)).toEqual(['warn 无障碍 — 处理失败: 重连超时', 'info 高级权限申请完成'])
    expect(h.manager.getDeviceList()[0]).toMatchObject({ onLine: false, android: first })
    expect(h.net.sockets.slice(2).map((s) => s.closedBy)).toEqual(['tool', 'tool'])
  })

  it.each([
    ['a blank', 'com.tavrin app'],
    ['a second line', 'com.tavrin.app\nreboot'],
    ['a shell operator', 'com.tavrin.app;reboot'],
    ['a part starting with a digit', 'com.1tavrin'],
    ['an empty part', 'com..tavrin'],
    ['an array', ['com.tavrin.app']],
    ['a number', 42],
    ['nothing', undefined],
  ])('a package name with %s sends no shell line', async (_n, packName) => {
    const { h, phone, grantLines } = await advanced(() => ({ granted: {}, packNames: [packName] }))
    await h.clock.advance(30_000)
    expect(grantLines()).toEqual([
      `info 开始为设备 ${IP} 申请高级权限...`,
      `error 权限申请过程出错: 包名格式无效: ${JSON.stringify(packName) ?? 'undefined'}`,
    ])
    expect(phone.shell).toEqual([])
  })

  it('a bad package name at the second read: no activation and no relink', async () => {
    const { h, phone, grantLines } = await advanced(() => ({
      granted: allOn(false),
      packNames: [PKG, 'com.tavrin.app && reboot'],
    }))
    await h.clock.advance(30_000)
    expect(phone.shell).toEqual([])
    expect(h.net.created).toHaveLength(2)
    expect(grantLines().slice(-2)).toEqual([
      'warn 无障碍 — 处理失败: 包名格式无效: "com.tavrin.app && reboot"',
      'info 高级权限申请完成',
    ])
  })

  it.each([
    ['removed', (h: Harness) => h.manager.removeDevice(IP), 'absent'],
    ['disconnected', (h: Harness) => h.manager.disconnectDevice(IP), 'first'],
    ['reconnected', (h: Harness) => void h.manager.reconnectDevice(IP), 'reconnect'],
    ['left alone', () => {}, 'relink'],
  ])('a device %s during the wait: the relink changes only a record that still holds the first device', async (_n, act, holds) => {
    const { h, first, grantLines } = await advanced((h) => ({ granted: allOn(false), onShell: restartsOnInstrument(h) }))
    await h.clock.advance(1_000)
    act(h)
    await h.clock.advance(1_000)
    const beforeRelink = h.manager.getDeviceList()[0]?.android
    const changes = h.changes()
    await h.clock.advance(6_000 + 100)
    expect(h.changes()).toBeGreaterThan(changes)
    const record = h.manager.getDeviceList()[0]
    // The relink's two sockets are the last pair the first run made (a reconnect makes its own pair first).
    const relinkSockets = h.net.sockets.slice(-2)
    if (holds === 'absent') expect(record).toBeUndefined()
    if (holds === 'first') expect(record).toMatchObject({ android: first, onLine: false })
    if (holds === 'reconnect') expect(record).toMatchObject({ android: beforeRelink, onLine: true })
    if (holds === 'relink') expect(record.android).not.toBe(first)
    if (holds === 'relink') expect(record.onLine).toBe(true)
    expect(relinkSockets.map((s) => s.closedBy)).toEqual(holds === 'relink' ? [null, null] : ['tool', 'tool'])
    // Links closed here are not asked anything more: no failure of our own making is logged.
    await h.clock.advance(3_000)
    const relinked = grantLines().indexOf('info SDK 重新连接成功')
    expect(grantLines().slice(relinked + 1)).toEqual([
      ...(holds === 'relink' ? ['info 无障碍 — 授权成功'] : []),
      'info 高级权限申请完成',
    ])
  })
})
