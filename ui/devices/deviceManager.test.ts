import { describe, expect, it } from 'vitest'
import { reactive } from 'vue'
import * as sdk from '@sdk/index.ts'
import type { PhoneScript } from './testing/fakePhone'
import { FakeSql } from './testing/fakeSql'
import { flush } from './testing/manualClock'
import { settled, startManager } from './testing/managerHarness'

const IP = '127.0.0.5'
const connectLines = (lines: string[]) => lines.filter((l) => /^(正在连接|连接|wsSys|wsApp)/.test(l))

describe('connectToDevice outcomes', () => {
  it.each<{ name: string; script?: PhoneScript; port?: number | null; label?: string; mode?: string; ok: boolean; lines: string[]; at?: number }>([
    { name: 'sys logs in first', ok: true, lines: ['正在连接 127.0.0.5:19010 (无障碍模式)...', '连接成功: 手机'] },
    { name: 'app logs in first', script: { login: 'app-first' }, ok: true, lines: ['正在连接 127.0.0.5:19010 (无障碍模式)...', '连接成功: 手机'] },
    { name: 'an empty label becomes the address', label: '', ok: true, lines: ['正在连接 127.0.0.5:19010 (无障碍模式)...', '连接成功: 127.0.0.5'] },
    { name: 'no port in advanced mode', mode: 'advanced', port: null, ok: true, lines: ['正在连接 127.0.0.5:19011 (高级模式)...', '连接成功: 手机'] },
    { name: 'no port, another mode text', mode: 'usb', port: undefined, ok: true, lines: ['正在连接 127.0.0.5:19010 (无障碍模式)...', '连接成功: 手机'] },
    { name: 'the phone never logs in', script: { login: 'never' }, ok: false, at: 10_000, lines: ['正在连接 127.0.0.5:19010 (无障碍模式)...', '连接超时（10秒）'] },
    { name: 'setRunModel never answered', script: { runModelReply: false }, ok: false, at: 10_000, lines: ['正在连接 127.0.0.5:19010 (无障碍模式)...', '连接超时（10秒）'] },
    { name: 'the sys socket fails', script: { refuse: ['sys', 'app'] }, ok: false, at: 0, lines: ['正在连接 127.0.0.5:19010 (无障碍模式)...', 'wsSys 连接错误'] },
    { name: 'the app socket fails', script: { refuse: ['app'] }, ok: false, at: 0, lines: ['正在连接 127.0.0.5:19010 (无障碍模式)...', 'wsApp 连接错误'] },
    { name: 'the sys link closes during the login', script: { closeOnRunModel: 'sys' }, ok: false, at: 0, lines: ['正在连接 127.0.0.5:19010 (无障碍模式)...', 'wsSys 连接错误'] },
  ])('$name', async (c) => {
    const { script, label = '手机', mode, ok, lines, at } = c
    const port = 'port' in c ? c.port : 19010
    const h = await startManager()
    const usedPort = port ?? (mode === 'advanced' ? 19011 : 19010)
    h.net.add(IP, usedPort, { granted: allGranted, ...script })
    const since = h.logger.logs.length
    const started = h.clock.now
    const attempt = mode ? h.manager.connectToDevice(IP, port, label, mode) : h.manager.connectToDevice(IP, port, label)
    const result = await settled(h.clock, attempt, 10_000)
    expect(result).toBe(ok)
    expect(connectLines(h.lines(undefined, since))).toEqual(lines)
    if (at !== undefined) expect(h.clock.now - started).toBe(at)
    const records = h.manager.getDeviceList()
    if (ok) {
      expect(records).toHaveLength(1)
      expect(records[0]).toMatchObject({ ip: IP, port: usedPort, label: lines[1].slice('连接成功: '.length), onLine: true })
      expect(h.manager.getCurrentDevice()).toBe(records[0])
      await flush()
      expect(h.sql.rows.map((r) => r.ip)).toEqual([IP])
    } else {
      expect(records).toEqual([])
      expect(h.manager.getCurrentDevice()).toBeNull()
      expect(h.sql.log.filter((q) => q.startsWith('INSERT'))).toEqual([])
      // Every socket of a failed attempt is closed, so no heart-beat lives on.
      expect(h.net.sockets.every((s) => s.readyState === 3)).toBe(true)
    }
  })

  it.each([
    ['127.0.0.78:33537/wsApp?', 19010, '无效的设备地址: 127.0.0.78:33537/wsApp?'],
    ['user@127.0.0.5', 19010, '无效的设备地址: user@127.0.0.5'],
    ['127.0.0.5/x', 19010, '无效的设备地址: 127.0.0.5/x'],
    ['127.0.0.5#x', 19010, '无效的设备地址: 127.0.0.5#x'],
    ['127.0.0.5 ', 19010, '无效的设备地址: 127.0.0.5 '],
    ['', 19010, '无效的设备地址: '],
    [IP, 0, '无效的端口: 0'],
    [IP, 65536, '无效的端口: 65536'],
    [IP, 19010.5, '无效的端口: 19010.5'],
    [IP, Number.NaN, '无效的端口: NaN'],
  ])('refuses the address %j with port %j before any socket exists', async (ip, port, reason) => {
    const h = await startManager()
    h.net.add(IP, 19010, { granted: allGranted })
    expect(await settled(h.clock, h.manager.connectToDevice(ip, port, 'x'))).toBe(false)
    expect(h.lines('error')).toEqual([`连接失败: ${reason}`])
    expect(h.net.created).toEqual([])
  })

  it('opens the sys link first, both on the given address and port', async () => {
    const h = await startManager()
    h.net.add(IP, 23456, { granted: allGranted })
    expect(await settled(h.clock, h.manager.connectToDevice(IP, 23456, 'x'))).toBe(true)
    expect(h.net.created).toEqual([`ws://${IP}:23456/wsSys`, `ws://${IP}:23456/wsApp`])
  })

  it('loads the SDK at the first connection, not before, and tries again after a failed load', async () => {
    let loads = 0
    const h = await startManager({
      loadSdk: async () => {
        if (loads++ === 0) throw new Error('chunk failed')
        return sdk
      },
    })
    h.net.add(IP, 19010)
    expect(loads).toBe(0)
    expect(await settled(h.clock, h.manager.connectToDevice(IP, 19010, 'x'))).toBe(false)
    expect(h.lines('error')).toEqual(['连接失败: chunk failed'])
    expect(h.net.created).toEqual([])
    expect(await settled(h.clock, h.manager.connectToDevice(IP, 19010, 'x'))).toBe(true)
    expect(loads).toBe(2)
  })
})

const allGranted = {
  openAllFile: true,
  openFloatWindow: true,
  openInput: true,
  openSms: true,
  openContacts: true,
  openNotification: true,
  openMustPermissions: true,
  openAccessibilityService: true,
}

describe('device states', () => {
  async function threeOnline() {
    const h = await startManager()
    for (const n of [1, 2, 3]) {
      h.net.add(`127.0.0.${n}`, 19010)
      expect(await settled(h.clock, h.manager.connectToDevice(`127.0.0.${n}`, 19010, `P${n}`))).toBe(true)
    }
    return h
  }
  const state = (h: Awaited<ReturnType<typeof startManager>>) =>
    h.manager.getDeviceList().map((r) => `${r.label}:${r.onLine ? 'on' : 'off'}`).join(' ') +
    ` | ${h.manager.getCurrentDevice()?.label ?? '-'}`

  it('disconnecting the current device moves to the first online one, then to none', async () => {
    const h = await threeOnline()
    expect(state(h)).toBe('P1:on P2:on P3:on | P1')
    h.manager.selectDevice('127.0.0.2')
    h.manager.disconnectDevice('127.0.0.2')
    expect(state(h)).toBe('P1:on P2:off P3:on | P1')
    h.manager.disconnectDevice('127.0.0.1')
    expect(state(h)).toBe('P1:off P2:off P3:on | P3')
    await flush()
    const since = h.logger.logs.length
    h.manager.disconnectDevice('127.0.0.3')
    expect(state(h)).toBe('P1:off P2:off P3:off | -')
    await flush()
    // Its links are closed, and their close handlers report it as for any closed link.
    expect(h.net.phones.get('127.0.0.3:19010')!.openSockets()).toEqual([])
    expect(h.lines('warn', since)).toEqual(['设备 P3 已断开连接', '设备 P3 已断开连接'])
    expect(h.manager.getDeviceList()[2].android).not.toBeNull()
  })

  it('removing the current device moves to the first remaining one, online or not, and closes its links', async () => {
    const h = await threeOnline()
    h.manager.disconnectDevice('127.0.0.2')
    h.manager.disconnectDevice('127.0.0.3')
    h.manager.removeDevice('127.0.0.1')
    expect(state(h)).toBe('P2:off P3:off | P2')
    await flush()
    expect(h.net.phones.get('127.0.0.1:19010')!.openSockets()).toEqual([])
    h.manager.removeDevice('127.0.0.2')
    h.manager.removeDevice('127.0.0.3')
    expect(state(h)).toBe(' | -')
    h.manager.removeDevice('127.0.0.3')
  })

  it('selects offline devices, refuses unknown ones without a line', async () => {
    const h = await threeOnline()
    h.manager.disconnectDevice('127.0.0.3')
    const since = h.logger.logs.length
    expect(h.manager.selectDevice('127.0.0.3')).toBe(true)
    expect(h.manager.getCurrentDevice()?.label).toBe('P3')
    const afterSelect = h.logger.logs.length
    expect(h.manager.selectDevice('127.0.0.9')).toBe(false)
    expect(h.logger.logs.length).toBe(afterSelect)
    expect(h.lines(undefined, since)).toContain('已切换到: P3')
  })

  it('a link that closes marks the device offline, keeps it current, and saves nothing', async () => {
    const h = await threeOnline()
    await flush()
    const inserts = h.sql.log.length
    const changes = h.changes()
    h.net.phones.get('127.0.0.1:19010')!.openSockets()[0].serverClose()
    await flush()
    expect(state(h)).toBe('P1:off P2:on P3:on | P1')
    expect(h.lines('warn')).toEqual(['设备 P1 已断开连接'])
    expect(h.changes()).toBe(changes + 1)
    h.net.phones.get('127.0.0.1:19010')!.openSockets()[0].serverClose()
    await flush()
    expect(h.lines('warn')).toEqual(['设备 P1 已断开连接', '设备 P1 已断开连接'])
    expect(h.sql.log.length).toBe(inserts)
  })

  it('a failed reconnect keeps the row, in memory and in the table', async () => {
    const h = await startManager({ rows: [{ ip: IP, port: 19010, label: 'P', mode: 'accessibility' }] })
    h.net.add(IP, 19010, { refuse: ['sys', 'app'] })
    expect(await settled(h.clock, h.manager.reconnectDevice(IP))).toBe(false)
    expect(h.manager.getDeviceList().map((r) => r.ip)).toEqual([IP])
    h.manager.selectDevice(IP)
    await h.manager.saveDevicesToStorage()
    expect(h.sql.rows.map((r) => r.ip)).toEqual([IP])
    expect(await settled(h.clock, h.manager.reconnectDevice('127.0.0.99'))).toBe(false)
    expect(h.lines('error').at(-1)).toBe('设备 127.0.0.99 不存在')
  })

  it('a reconnect replaces the record in place; the old links close without marking the new one offline', async () => {
    const h = await threeOnline()
    const phone = h.net.phones.get('127.0.0.1:19010')!
    const old = h.manager.getDeviceList()[0]
    const since = h.logger.logs.length
    expect(await settled(h.clock, h.manager.reconnectDevice('127.0.0.1'))).toBe(true)
    await flush()
    const fresh = h.manager.getDeviceList()[0]
    expect(fresh).not.toBe(old)
    expect(state(h)).toBe('P1:on P2:on P3:on | P1')
    expect(phone.sockets.slice(0, 2).map((s) => s.closedBy)).toEqual(['tool', 'tool'])
    expect(phone.openSockets()).toHaveLength(2)
    expect(h.lines('warn', since)).toEqual([])
  })

  it('a mode change reconnects on the new mode\'s port in place, with no offline warning', async () => {
    const h = await threeOnline()
    h.net.add('127.0.0.2', 19011, { granted: allGranted })
    const since = h.logger.logs.length
    expect(await settled(h.clock, h.manager.changeDeviceMode('127.0.0.2', 'advanced'))).toBe(true)
    await flush()
    const record = h.manager.getDeviceList()[1]
    expect(record).toMatchObject({ ip: '127.0.0.2', port: 19011, mode: 'advanced', onLine: true, label: 'P2' })
    expect(h.lines('warn', since)).toEqual([])
    expect(h.lines('info', since)[0]).toBe('正在将设备 P2 从 accessibility 切换到 advanced...')
    expect(h.net.phones.get('127.0.0.2:19010')!.openSockets()).toEqual([])
    expect(await settled(h.clock, h.manager.changeDeviceMode('127.0.0.2', 'advanced'))).toBe(true)
    expect(h.lines('warn').at(-1)).toBe('设备 P2 已经是 advanced 模式')
    expect(await settled(h.clock, h.manager.changeDeviceMode('127.0.0.9', 'advanced'))).toBe(false)
    expect(h.lines('error').at(-1)).toBe('设备 127.0.0.9 不存在')
  })

  it('records and their device objects stay out of deep reactivity, as the page\'s table holds them', async () => {
    const h = await startManager({ rows: [{ ip: '127.0.0.9', port: 19010, label: 'R', mode: 'accessibility' }] })
    h.net.add(IP, 19010)
    expect(await settled(h.clock, h.manager.connectToDevice(IP, 19010, 'x'))).toBe(true)
    const rows = reactive(h.manager.getDeviceList())
    h.manager.getDeviceList().forEach((record, i) => {
      expect(rows[i]).toBe(record)
      if (record.android) expect(reactive({ android: record.android }).android).toBe(record.android)
    })
  })

  it('a second connection to a known address replaces it in place and leaves the current device', async () => {
    const h = await threeOnline()
    h.manager.selectDevice('127.0.0.3')
    expect(await settled(h.clock, h.manager.connectToDevice('127.0.0.2', 19010, 'again'))).toBe(true)
    expect(state(h)).toBe('P1:on again:on P3:on | P3')
  })
})

describe('change notification', () => {
  it('warns when nothing listens, and calls a new listener at once', async () => {
    const h = await startManager({ watch: false })
    expect(h.lines('warn')).toEqual(['notifyChange() 被调用，但回调函数未设置！'])
    let calls = 0
    h.manager.setOnChange(() => calls++)
    expect(calls).toBe(1)
    h.manager.notifyChange()
    expect(calls).toBe(2)
  })
})

describe('saving and restoring', () => {
  const row = (n: number) => ({ ip: `127.0.0.${n}`, port: 19010, label: `P${n}`, mode: 'accessibility' })

  it.each([
    [3, ['P1:off', 'P2:off', 'P3:off']],
    [0, []],
  ])('restores %i stored rows offline, none current, with one change notification', async (n, expected) => {
    const h = await startManager({ rows: Array.from({ length: n }, (_, i) => row(i + 1)) })
    expect(h.manager.getDeviceList().map((r) => `${r.label}:${r.onLine ? 'on' : 'off'}`)).toEqual(expected)
    expect(h.manager.getDeviceList().every((r) => r.android === null)).toBe(true)
    expect(h.manager.getCurrentDevice()).toBeNull()
    // One call from setOnChange, one from the restore.
    expect(h.changes()).toBe(2)
    expect(h.lines().includes('数据库中没有设备记录')).toBe(n === 0)
    expect(h.lines()).toContain(`✅ 已恢复 ${n} 个设备记录到内存`)
  })

  it('a failed open leaves the manager in memory: saves say so and stop', async () => {
    const h = await startManager({ openDatabase: async () => Promise.reject(new Error('no disk')) })
    expect(h.lines('error').slice(0, 1)).toEqual(['数据库初始化失败: no disk'])
    expect(h.lines('error')[1]).toMatch(/^错误堆栈: Error: no disk/)
    h.net.add(IP, 19010)
    expect(await settled(h.clock, h.manager.connectToDevice(IP, 19010, 'x'))).toBe(true)
    await h.manager.saveDevicesToStorage()
    expect(h.lines('error').at(-1)).toBe('数据库未初始化，无法保存')
  })

  it('overlapping saves run one after another and end with every device', async () => {
    const h = await startManager()
    h.sql.hold = true
    for (const n of [1, 2, 3]) h.net.add(`127.0.0.${n}`, 19010)
    expect(await settled(h.clock, h.manager.connectToDevice('127.0.0.1', 19010, 'P1'))).toBe(true)
    // The first save's upsert is held; two more changes arrive meanwhile.
    expect(h.sql.held.map((s) => s.query.slice(0, 6))).toEqual(['INSERT'])
    expect(await settled(h.clock, h.manager.connectToDevice('127.0.0.2', 19010, 'P2'))).toBe(true)
    expect(await settled(h.clock, h.manager.connectToDevice('127.0.0.3', 19010, 'P3'))).toBe(true)
    expect(h.sql.held).toHaveLength(1)
    while (h.sql.held.length > 0) {
      await h.sql.releaseNext()
      await flush()
    }
    expect(h.sql.rows.map((r) => r.label)).toEqual(['P1', 'P2', 'P3'])
    // The second and third changes were written by one save.
    expect(h.sql.log.filter((q) => q.startsWith('INSERT'))).toHaveLength(2)
  })

  it.each(['INSERT', 'DELETE'])('a save whose %s fails keeps every device of the list in the table', async (failing) => {
    const h = await startManager({ rows: [row(1), row(2)] })
    h.net.add('127.0.0.3', 19010)
    h.manager.removeDevice('127.0.0.1')
    await h.manager.saveDevicesToStorage()
    h.sql.failing = [failing]
    expect(await settled(h.clock, h.manager.connectToDevice('127.0.0.3', 19010, 'P3'))).toBe(true)
    await h.manager.saveDevicesToStorage()
    expect(h.lines('error')[0]).toBe(`❌ 保存设备列表失败: failed: ${failing}`)
    const stored = h.sql.rows.map((r) => r.ip)
    for (const record of h.manager.getDeviceList()) {
      if (failing === 'DELETE' || record.ip !== '127.0.0.3') expect(stored).toContain(record.ip)
    }
    // The next save writes the table whole again.
    h.sql.failing = []
    await h.manager.saveDevicesToStorage()
    expect(h.sql.rows.map((r) => r.label)).toEqual(['P2', 'P3'])
  })

  it('writes one upsert and one prune per save; an empty list clears the table', async () => {
    const h = await startManager({ rows: [row(1), row(2)] })
    const since = h.sql.log.length
    await h.manager.saveDevicesToStorage()
    expect(h.sql.log.slice(since)).toEqual([
      'INSERT INTO devices (ip, port, label, mode) VALUES (?, ?, ?, ?), (?, ?, ?, ?) ON CONFLICT(ip) DO UPDATE SET port = excluded.port, label = excluded.label, mode = excluded.mode',
      'DELETE FROM devices WHERE ip NOT IN (?, ?)',
    ])
    h.manager.removeDevice('127.0.0.1')
    h.manager.removeDevice('127.0.0.2')
    await h.manager.saveDevicesToStorage()
    expect(h.sql.log.at(-1)).toBe('DELETE FROM devices')
    expect(h.sql.rows).toEqual([])
  })

  it('a save started before the database opened waits for the restore and keeps the stored rows', async () => {
    const sql = new FakeSql([row(1), row(2)])
    sql.hold = true
    const h = await startManager({ sql })
    h.net.add('127.0.0.3', 19010)
    expect(await settled(h.clock, h.manager.connectToDevice('127.0.0.3', 19010, 'P3'))).toBe(true)
    while (sql.held.length > 0) {
      await sql.releaseNext()
      await flush()
    }
    expect(h.manager.getDeviceList().map((r) => r.label)).toEqual(['P3', 'P1', 'P2'])
    expect(sql.rows.map((r) => r.label).sort()).toEqual(['P1', 'P2', 'P3'])
  })

  it.each<[string, (h: Awaited<ReturnType<typeof startManager>>) => unknown, string[]]>([
    ['a connection', () => {}, ['P1', 'P2', 'P3']],
    ['a disconnect', (h) => h.manager.disconnectDevice('127.0.0.3'), ['P1', 'P2', 'P3']],
    ['a removal', (h) => h.manager.removeDevice('127.0.0.3'), ['P1', 'P2']],
    ['the removal of a stored address connected again', (h) => h.manager.removeDevice('127.0.0.2'), ['P1', 'P3']],
  ])('after a failed restore, the save after %s keeps the stored rows it never read', async (_name, change, stored) => {
    const sql = new FakeSql([row(1), row(2)])
    sql.failing = ['SELECT']
    const h = await startManager({ sql })
    sql.failing = []
    expect(h.lines('error')[0]).toBe('❌ 恢复设备列表失败: failed: SELECT')
    expect(h.manager.getDeviceList()).toEqual([])
    for (const n of [2, 3]) {
      h.net.add(`127.0.0.${n}`, 19010)
      expect(await settled(h.clock, h.manager.connectToDevice(`127.0.0.${n}`, 19010, `P${n}`))).toBe(true)
    }
    await change(h)
    await h.manager.saveDevicesToStorage()
    expect(sql.rows.map((r) => r.label).sort()).toEqual(stored)
    expect(sql.log.some((q) => q.includes('NOT IN') || q === 'DELETE FROM devices')).toBe(false)
    expect(h.lines('warn')).toContain('设备记录未能从数据库恢复，保留表中其他设备记录')
  })

  it('a restore that succeeds later lets saves drop removed rows again', async () => {
    const sql = new FakeSql([row(1), row(2)])
    sql.failing = ['SELECT']
    const h = await startManager({ sql })
    sql.failing = []
    await h.manager.loadDevicesFromStorage()
    h.manager.removeDevice('127.0.0.1')
    await h.manager.saveDevicesToStorage()
    expect(sql.rows.map((r) => r.label)).toEqual(['P2'])
  })

  it('a slow restore skips a stored address that was connected meanwhile', async () => {
    const sql = new FakeSql([row(1), { ...row(2), label: 'old' }])
    sql.hold = true
    const h = await startManager({ sql })
    h.net.add('127.0.0.2', 19010)
    expect(await settled(h.clock, h.manager.connectToDevice('127.0.0.2', 19010, 'live'))).toBe(true)
    const live = h.manager.getDeviceList()[0]
    while (sql.held.length > 0) {
      await sql.releaseNext()
      await flush()
    }
    expect(h.manager.getDeviceList().map((r) => `${r.label}:${r.onLine}`)).toEqual(['live:true', 'P1:false'])
    expect(h.manager.getDeviceMap().get('127.0.0.2')).toBe(live)
    expect(sql.rows.find((r) => r.ip === '127.0.0.2')?.label).toBe('live')
  })
})
