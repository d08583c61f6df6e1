import { markRaw } from 'vue'
import { defaultEnv } from '@link/index.ts'
import type { TavAndroid } from '@sdk'
import { errorText } from '@link/errorText'
import { SqlDatabase } from '@ui/host/sql'
import { loadSdkModule } from '@ui/sdkModule'
import { grantAdvancedPermissions, reconnectTimeout, type GrantHost } from './advancedPermissions'
import {
  closeDeviceLinks,
  openDeviceLinks,
  waitForLogin,
  type DeviceLinks,
  type LinkFactory,
  type SdkModule,
  type Timers,
} from './deviceLinks'
import {
  CREATE_DEVICES,
  DATABASE_NAME,
  SELECT_DEVICES,
  deleteStatement,
  pruneStatement,
  upsertStatement,
  type DeviceDatabase,
  type DeviceRow,
} from './deviceTable'
import { ACCESSIBILITY, defaultPort, isAdvanced, modeName } from './modes'
import { SaveQueue } from './saveQueue'
import type { TaggedLog } from '@ui/shell/log/taggedLog'

/** One known device. The manager owns these objects; pages read them and never copy them. */
export interface DeviceRecord {
  ip: string
  port: number
  label: string
  mode: string
  onLine: boolean
  android: TavAndroid | null
}

export interface DeviceManagerOptions extends LinkFactory {
  /** Defaults to the host's SQL service. */
  openDatabase?: (name: string) => Promise<DeviceDatabase>
  /** Defaults to the SDK's own chunk, fetched at the first connection. */
  loadSdk?: () => Promise<SdkModule>
  /** The handshake's and the granting's timers; the links' own come with `env`. */
  timers?: Timers
}

export const handshakeTimeout = 10_000

const stackOf = (error: unknown) => (error instanceof Error && error.stack ? error.stack : '无堆栈信息')

/**
 * Every phone the tool knows, by address: connecting in either mode, the current
 * device, link closes, and the list kept in table `devices`.
 */
export class CoreDeviceManager {
  private readonly devices = new Map<string, DeviceRecord>()
  private currentIp: string | null = null
  private onChangeCallback: (() => void) | null = null
  private db: DeviceDatabase | null = null
  /** Set once the stored rows have been read: until then a save must not drop rows it never saw. */
  private storedRowsRead = false
  /** Addresses removed by the user; while the stored rows are unread, only these rows are dropped. */
  private readonly removedIps = new Set<string>()
  readonly dbReady: Promise<void>

  private readonly saves = new SaveQueue(() => this.writeDevices())
  /** Device objects the user disconnected: a relink must not bring them back. */
  private readonly disconnected = new WeakSet<TavAndroid>()
  private readonly logger: TaggedLog
  private readonly options: DeviceManagerOptions
  private readonly timers: Timers
  private readonly links: LinkFactory
  private readonly grantHost: GrantHost

  constructor(logger: TaggedLog, options: DeviceManagerOptions = {}) {
    this.logger = logger
    this.options = options
    this.timers = options.timers ?? options.env ?? defaultEnv
    this.links = { WebSocket: options.WebSocket, env: options.env, runtime: options.runtime }
    this.grantHost = this.makeGrantHost()
    logger.info('设备管理器', '正在创建 CoreDeviceManager 实例...')
    this.dbReady = this.initDatabase()
    logger.info('设备管理器', 'CoreDeviceManager 实例创建完成，数据库初始化中...')
  }

  async initDatabase(): Promise<void> {
    const log = (text: string) => this.logger.info('数据库', text)
    try {
      log('开始初始化 SQLite 数据库...')
      log(`数据库文件: ${DATABASE_NAME}`)
      const open = this.options.openDatabase ?? ((name: string) => SqlDatabase.load(name))
      this.db = await open(DATABASE_NAME)
      log('数据库文件加载成功')
      await this.db.execute(CREATE_DEVICES)
      log('设备表创建/检查完成')
      log('数据库初始化成功，开始加载设备记录...')
      await this.loadDevicesFromStorage()
      log('数据库初始化流程全部完成')
    } catch (error) {
      this.logger.error('数据库', `数据库初始化失败: ${errorText(error)}`)
      this.logger.error('数据库', `错误堆栈: ${stackOf(error)}`)
    }
  }

  async loadDevicesFromStorage(): Promise<void> {
    const TAG = '设备持久化'
    this.logger.info(TAG, '开始从数据库加载设备记录...')
    if (!this.db) {
      this.logger.error(TAG, '数据库未初始化，无法加载')
      return
    }
    try {
      this.logger.info(TAG, `执行 SQL 查询: ${SELECT_DEVICES}`)
      const rows = await this.db.select<DeviceRow>(SELECT_DEVICES)
      const n = rows.length
      this.logger.info(TAG, `查询结果: 找到 ${n} 条记录`)
      if (n === 0) this.logger.info(TAG, '数据库中没有设备记录')
      let restored = 0
      rows.forEach((row, index) => {
        const at = `[${index + 1}/${n}]`
        // A device connected while the table was being read is newer than its row.
        if (this.devices.has(row.ip)) {
          this.logger.info(TAG, `${at} 跳过已连接的设备: ${row.label} (${row.ip}:${row.port}, ${row.mode})`)
          return
        }
        this.logger.info(TAG, `${at} 恢复设备: ${row.label} (${row.ip}:${row.port}, ${row.mode})`)
        this.devices.set(row.ip, newRecord({ ip: row.ip, port: row.port, label: row.label, mode: row.mode }, null))
        restored++
      })
      this.storedRowsRead = true
      this.logger.info(TAG, `✅ 已恢复 ${restored} 个设备记录到内存`)
      this.logger.info(TAG, `当前内存中设备数量: ${this.devices.size}`)
      this.logger.info(TAG, '触发变更通知，刷新页面设备列表...')
      this.notifyChange()
      this.logger.info(TAG, '设备加载流程全部完成')
    } catch (error) {
      this.logger.error(TAG, `❌ 恢复设备列表失败: ${errorText(error)}`)
      this.logger.error(TAG, `错误堆栈: ${stackOf(error)}`)
    }
  }

  /** Queues a rewrite of the table from the list; resolves once a save that saw this call's state is done. */
  saveDevicesToStorage(): Promise<void> {
    return this.saves.request()
  }

  // Writes every record, then drops the rows of addresses no longer known: a failure at
  // either statement leaves every device of the list in the table. Until the stored rows
  // have been read, rows not in the list are kept: they may be devices never restored.
  private async writeDevices(): Promise<void> {
    const TAG = '设备持久化'
    this.logger.info(TAG, '开始保存设备列表到数据库...')
    this.logger.info(TAG, `当前设备数量: ${this.devices.size}`)
    await this.dbReady
    const db = this.db
    if (!db) {
      this.logger.error(TAG, '数据库未初始化，无法保存')
      return
    }
    try {
      const rows: DeviceRow[] = [...this.devices.values()].map(({ ip, port, label, mode }) => ({ ip, port, label, mode }))
      this.logger.info(TAG, `准备插入 ${rows.length} 个设备记录`)
      for (const row of rows) this.logger.info(TAG, `插入设备: ${row.label} (${row.ip}:${row.port}, ${row.mode})`)
      if (rows.length > 0) {
        const upsert = upsertStatement(rows)
        await db.execute(upsert.query, upsert.values)
      }
      if (this.storedRowsRead) {
        this.logger.info(TAG, '清空旧数据...')
        const prune = pruneStatement(rows)
        await db.execute(prune.query, prune.values)
        this.logger.info(TAG, '旧数据已清空')
      } else {
        this.logger.warn(TAG, '设备记录未能从数据库恢复，保留表中其他设备记录')
        const removed = [...this.removedIps].filter((ip) => !this.devices.has(ip))
        if (removed.length > 0) {
          const remove = deleteStatement(removed)
          await db.execute(remove.query, remove.values)
        }
      }
      this.logger.info(TAG, `✅ 已保存 ${rows.length} 个设备记录到数据库`)
    } catch (error) {
      this.logger.error(TAG, `❌ 保存设备列表失败: ${errorText(error)}`)
      this.logger.error(TAG, `错误堆栈: ${stackOf(error)}`)
    }
  }

  setOnChange(callback: () => void): void {
    this.logger.info('设备管理器', 'setOnChange() 被调用，正在设置回调函数...')
    this.onChangeCallback = callback
    this.logger.info('设备管理器', '回调函数已设置，立即调用一次以同步初始数据...')
    callback()
    this.logger.info('设备管理器', '初始数据同步完成')
  }

  notifyChange(): void {
    if (!this.onChangeCallback) {
      this.logger.warn('设备管理器', 'notifyChange() 被调用，但回调函数未设置！')
      return
    }
    this.logger.info('设备管理器', '触发 onChange 回调，刷新页面...')
    this.onChangeCallback()
    this.logger.info('设备管理器', 'onChange 回调执行完成')
  }

  private loadSdk(): Promise<SdkModule> {
    return (this.options.loadSdk ?? loadSdkModule)()
  }

  async connectToDevice(ip: string, port: number | null | undefined, label: string, mode: string = ACCESSIBILITY): Promise<boolean> {
    const TAG = '设备连接'
    const usedPort = port ?? defaultPort(mode)
    let links: DeviceLinks
    try {
      const sdk = await this.loadSdk()
      this.logger.info(TAG, `正在连接 ${ip}:${usedPort} (${modeName(mode)})...`)
      links = openDeviceLinks(sdk, ip, usedPort, this.links)
    } catch (error) {
      this.logger.error(TAG, `连接失败: ${errorText(error)}`)
      return false
    }
    const outcome = await waitForLogin(links, { timeoutMs: handshakeTimeout, timers: this.timers, watchSockets: true })
    if (outcome !== 'ok') {
      this.logger.error(TAG, outcome === 'timeout' ? '连接超时（10秒）' : outcome === 'sys' ? 'wsSys 连接错误' : 'wsApp 连接错误')
      closeDeviceLinks(links.android)
      return false
    }

    const record = newRecord({ ip, port: usedPort, label: label || ip, mode }, links.android)
    const replaced = this.devices.get(ip)
    // A record already under the address keeps its place in the list.
    this.devices.set(ip, record)
    if (replaced?.android && replaced.android !== record.android) closeDeviceLinks(replaced.android)
    if (this.currentIp === null) this.currentIp = ip
    this.watchCloses(ip, links)
    this.logger.info(TAG, `连接成功: ${record.label}`)
    this.notifyChange()
    void this.saveDevicesToStorage()
    if (isAdvanced(mode)) {
      this.grantAdvancedPermissions(links.android, ip, usedPort).catch((error) =>
        this.logger.error('权限申请', `自动授权失败: ${errorText(error)}`),
      )
    }
    return true
  }

  // Each handler acts only while the record still holds the device object it was made for,
  // so the old links of a replaced connection never mark the new one offline.
  private watchCloses(ip: string, links: DeviceLinks): void {
    for (const side of [links.sys, links.app]) {
      side.ws.addEventListener('close', () => {
        const record = this.devices.get(ip)
        if (!record || record.android !== links.android) return
        record.onLine = false
        this.logger.warn('设备连接', `设备 ${record.label} 已断开连接`)
        this.notifyChange()
      })
    }
  }

  grantAdvancedPermissions(android: TavAndroid, ip: string, port: number): Promise<void> {
    return grantAdvancedPermissions(this.grantHost, android, ip, port)
  }

  private makeGrantHost(): GrantHost {
    return {
      logger: this.logger,
      sleep: (ms) => new Promise((resolve) => this.timers.setTimeout(resolve, ms)),
      relink: async (ip, port) => {
        const links = openDeviceLinks(await this.loadSdk(), ip, port, this.links)
        const outcome = await waitForLogin(links, { timeoutMs: reconnectTimeout, timers: this.timers, watchSockets: false })
        if (outcome !== 'ok') {
          closeDeviceLinks(links.android)
          throw new Error('重连超时')
        }
        return links
      },
      adoptRelink: (original, ip, links) => {
        const record = this.devices.get(ip)
        const adopted = !!record && record.android === original && !this.disconnected.has(original)
        if (adopted) {
          record.android = markRaw(links.android)
          record.onLine = true
          this.watchCloses(ip, links)
          closeDeviceLinks(original)
        } else {
          // The user removed, disconnected or connected the device again meanwhile.
          closeDeviceLinks(links.android)
        }
        this.notifyChange()
        return adopted
      },
    }
  }

  disconnectDevice(ip: string): void {
    const record = this.devices.get(ip)
    if (!record) return
    record.onLine = false
    if (record.android) {
      this.disconnected.add(record.android)
      closeDeviceLinks(record.android)
    }
    if (this.currentIp === ip) {
      this.currentIp = [...this.devices.values()].find((r) => r.onLine)?.ip ?? null
    }
    this.logger.info('设备连接', `已断开: ${record.label}`)
    this.notifyChange()
    void this.saveDevicesToStorage()
  }

  removeDevice(ip: string): void {
    const record = this.devices.get(ip)
    if (!record) return
    this.devices.delete(ip)
    this.removedIps.add(ip)
    closeDeviceLinks(record.android)
    if (this.currentIp === ip) this.currentIp = this.devices.keys().next().value ?? null
    this.logger.info('设备管理', `已删除设备: ${record.label}`)
    this.notifyChange()
    void this.saveDevicesToStorage()
  }

  // The record stays in place during the attempt: a failure leaves the device listed as
  // it was; a success replaces it in place.
  async reconnectDevice(ip: string): Promise<boolean> {
    const record = this.devices.get(ip)
    if (!record) {
      this.logger.error('设备重连', `设备 ${ip} 不存在`)
      return false
    }
    this.logger.info('设备重连', `正在重连设备 ${record.label}...`)
    return this.connectToDevice(ip, record.port, record.label, record.mode)
  }

  async changeDeviceMode(ip: string, mode: string): Promise<boolean> {
    const TAG = '修改模式'
    const record = this.devices.get(ip)
    if (!record) {
      this.logger.error(TAG, `设备 ${ip} 不存在`)
      return false
    }
    if (record.mode === mode) {
      this.logger.warn(TAG, `设备 ${record.label} 已经是 ${mode} 模式`)
      return true
    }
    this.logger.info(TAG, `正在将设备 ${record.label} 从 ${record.mode} 切换到 ${mode}...`)
    return this.connectToDevice(ip, defaultPort(mode), record.label, mode)
  }

  selectDevice(ip: string): boolean {
    const record = this.devices.get(ip)
    if (!record) return false
    this.currentIp = ip
    this.logger.info('设备选择', `已切换到: ${record.label}`)
    this.notifyChange()
    return true
  }

  getCurrentDevice(): DeviceRecord | null {
    return this.currentIp === null ? null : (this.devices.get(this.currentIp) ?? null)
  }

  getDeviceList(): DeviceRecord[] {
    return [...this.devices.values()]
  }

  getDeviceMap(): Map<string, DeviceRecord> {
    return new Map(this.devices)
  }
}

// Records and device objects stay out of Vue's deep reactivity: pages see the manager's own objects.
function newRecord(row: DeviceRow, android: TavAndroid | null): DeviceRecord {
  return markRaw({ ...row, onLine: android !== null, android: android ? markRaw(android) : null })
}
