import type { TavAndroid } from '@sdk'
import { errorText } from '@link/errorText'
import type { DeviceLinks } from './deviceLinks'
import { checkedPackageName } from './packageName'

const TAG = '权限申请'

export const GRANT_SETTLE_MS = 1_000
export const RESTART_WAIT_MS = 8_000
export const reconnectTimeout = 20_000
export const RELINK_SETTLE_MS = 2_000

type AuthCheck =
  | 'openAllFile'
  | 'openFloatWindow'
  | 'openInput'
  | 'openSms'
  | 'openContacts'
  | 'openNotification'
  | 'openMustPermissions'

/** One permission: its state request and the shell lines that turn it on. */
export interface PermissionStep {
  name: string
  check: AuthCheck
  commands: (pkg: string) => string[]
}

export const PERMISSION_STEPS: readonly PermissionStep[] = [
  { name: '文件读写', check: 'openAllFile', commands: (pkg) => [`appops set ${pkg} MANAGE_EXTERNAL_STORAGE allow`] },
  { name: '悬浮窗', check: 'openFloatWindow', commands: (pkg) => [`appops set ${pkg} SYSTEM_ALERT_WINDOW allow`] },
  {
    name: '输入法',
    check: 'openInput',
    commands: (pkg) => [`ime enable ${pkg}/.service.InputServer`, `ime set ${pkg}/.service.InputServer`],
  },
  {
    name: '短信',
    check: 'openSms',
    commands: (pkg) => [`pm grant ${pkg} android.permission.READ_SMS`, `pm grant ${pkg} android.permission.SEND_SMS`],
  },
  {
    name: '通讯录',
    check: 'openContacts',
    commands: (pkg) => [
      `pm grant ${pkg} android.permission.READ_CONTACTS`,
      `pm grant ${pkg} android.permission.WRITE_CONTACTS`,
    ],
  },
  { name: '通知栏', check: 'openNotification', commands: (pkg) => [`pm grant ${pkg} android.permission.POST_NOTIFICATIONS`] },
  { name: '必要权限', check: 'openMustPermissions', commands: (pkg) => [`pm grant ${pkg} android.permission.READ_PHONE_STATE`] },
]

/** Starts the app's instrumentation run in the background on the phone; the app restarts. */
export function activationCommand(pkg: string): string {
  return (
    "nohup am instrument -w -r -e debug false -e class 'run.RunTest#useAppContext' " +
    `${pkg}/androidx.test.runner.AndroidJUnitRunner >/storage/emulated/0/Download/log_u2.txt 2>&1 &`
  )
}

/** What the granting needs of the device manager. */
export interface GrantHost {
  logger: { info(tag: string, text: string): void; warn(tag: string, text: string): void; error(tag: string, text: string): void }
  sleep(ms: number): Promise<void>
  /** New links on the same address and port, logged in; fails with "重连超时". */
  relink(ip: string, port: number): Promise<DeviceLinks>
  /** Hands the relinked device to the record that still holds `original` (true), or closes it (false). */
  adoptRelink(original: TavAndroid, ip: string, links: DeviceLinks): boolean
}

async function readPackageName(android: TavAndroid): Promise<string> {
  const info = await android.app.getDeviceInfo()
  return checkedPackageName(info?.packName)
}

/**
 * Asks the phone app which permissions are off, turns each on through the phone's
 * shell, and makes sure its accessibility service runs (restarting the app and
 * linking again when it does not). Never fails: every failure is logged.
 */
export async function grantAdvancedPermissions(host: GrantHost, android: TavAndroid, ip: string, port: number): Promise<void> {
  const { logger } = host
  try {
    logger.info(TAG, `开始为设备 ${ip} 申请高级权限...`)
    const pkg = await readPackageName(android)
    logger.info(TAG, `包名: ${pkg}`)
    for (const step of PERMISSION_STEPS) await runStep(host, android, step, pkg)
    await ensureAccessibility(host, android, ip, port)
    logger.info(TAG, '高级权限申请完成')
  } catch (error) {
    logger.error(TAG, `权限申请过程出错: ${errorText(error)}`)
  }
}

async function runStep(host: GrantHost, android: TavAndroid, step: PermissionStep, pkg: string): Promise<void> {
  const { logger } = host
  try {
    if (await android.auth[step.check](false)) {
      logger.info(TAG, `${step.name} — 已开启`)
      return
    }
    logger.info(TAG, `${step.name} — 正在授予...`)
    for (const command of step.commands(pkg)) await android.shell.executeCommand(command)
    await host.sleep(GRANT_SETTLE_MS)
    const on = await android.auth[step.check](false)
    logger.info(TAG, on ? `${step.name} — 授权成功` : `${step.name} — 授权后仍未生效`)
  } catch (error) {
    logger.warn(TAG, `${step.name} — 授权失败: ${errorText(error)}`)
  }
}

async function ensureAccessibility(host: GrantHost, android: TavAndroid, ip: string, port: number): Promise<void> {
  const { logger } = host
  let relinked: TavAndroid | null
  try {
    if (await android.auth.openAccessibilityService(false)) {
      logger.info(TAG, '无障碍 — 已开启')
      return
    }
    logger.info(TAG, '无障碍 — 正在通过 am instrument 激活（App 将重启）...')
    const pkg = await readPackageName(android)
    // The app restarts at once and may never answer; a failure of this line changes nothing.
    android.shell.executeCommand(activationCommand(pkg)).catch(() => {})
    logger.info(TAG, '等待 App 重启（8秒）...')
    await host.sleep(RESTART_WAIT_MS)
    logger.info(TAG, '重新连接 SDK...')
    const links = await host.relink(ip, port)
    logger.info(TAG, 'SDK 重新连接成功')
    relinked = host.adoptRelink(android, ip, links) ? links.android : null
  } catch (error) {
    logger.warn(TAG, `无障碍 — 处理失败: ${errorText(error)}`)
    return
  }
  // The device was removed, disconnected or connected anew meanwhile: the relink's
  // links are closed already, so there is nothing left to ask.
  if (!relinked) return
  await host.sleep(RELINK_SETTLE_MS)
  try {
    const on = await relinked.auth.openAccessibilityService(false)
    logger.info(TAG, on ? '无障碍 — 授权成功' : '无障碍 — 授权后仍未生效')
  } catch (error) {
    logger.warn(TAG, `无障碍 — 验证失败: ${errorText(error)}`)
  }
}
