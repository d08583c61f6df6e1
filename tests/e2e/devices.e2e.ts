import { mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import type { Browser, Page } from 'playwright-core'
import { openAppPage } from './support/appPage'
import { launchChromium } from './support/browser'
import { dialogFit, dialogOf } from './support/devicePageView'
import { brokenCells, fitProblems, notWhollyShown, overflowingFrames, overlappingAreas, resize } from './support/boxes'
import { PhoneSim } from './support/phone-sim'
import { startTestFront, type TestFront } from './support/testfront'

// The device page in Chromium through the loopback test front (the embedded UI, the
// real SQLite), with simulated phones, each on its own loopback address.

let browser: Browser
let front: TestFront
let configHome: string
const sims: PhoneSim[] = []

beforeAll(async () => {
  configHome = mkdtempSync(join(tmpdir(), 'tavrin-devices-'))
  front = await startTestFront({ configHome })
  browser = await launchChromium()
}, 60_000)

afterEach(async () => {
  await Promise.all(sims.splice(0).map((s) => s.stop()))
})

afterAll(async () => {
  await browser?.close()
  await front?.stop()
})

const CHECKS = ['openAllFile', 'openFloatWindow', 'openInput', 'openSms', 'openContacts', 'openNotification', 'openMustPermissions']
const granted = (except: string[] = []) =>
  Object.fromEntries([...CHECKS, 'openAccessibilityService'].map((c) => [c, !except.includes(c)]))

async function phone(address: string, port: number, parts: Record<string, unknown> = {}): Promise<PhoneSim> {
  const sim = await PhoneSim.start({
    address,
    port,
    behaviours: [['phone', { device_info: { packName: 'com.tavrin.sim' }, auth: { granted: granted() }, ...parts }]],
  })
  sims.push(sim)
  return sim
}

interface App {
  page: Page
  /** The page's diagnostic console, where every log line is echoed. */
  console: string[]
  /** How often the SDK's chunk was fetched. */
  sdkFetches: () => number
}

async function openApp(path = '/'): Promise<App> {
  const { page, console: lines } = await openAppPage(browser, front, { path })
  // The SDK's chunk comes only at the first connection, after the page has loaded.
  let sdk = 0
  page.on('request', (r) => void (/\/sdk-[^/]*\.js$/.test(new URL(r.url()).pathname) && sdk++))
  return { page, console: lines, sdkFetches: () => sdk }
}

const rows = (page: Page) =>
  page.locator('.device-list .el-table__body tr').evaluateAll((trs) =>
    trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => (td.textContent ?? '').replace(/\s+/g, ' ').trim())),
  )
const row = (page: Page, ip: string) => page.locator('.device-list .el-table__body tr', { hasText: ip })
const cells = async (page: Page, ip: string) => (await rows(page)).find((r) => r[1] === ip)
const toast = (page: Page, text: string) => page.locator('.el-message', { hasText: text }).first().waitFor()

async function connect(app: App, form: { ip: string; label?: string; port?: number; advanced?: boolean }) {
  const { page } = app
  await page.getByRole('button', { name: '连接设备' }).click()
  const dialog = page.locator('.el-dialog', { hasText: '已连接设备' })
  await dialog.getByPlaceholder('请输入设备名称').fill(form.label ?? '')
  await dialog.getByPlaceholder('请输入 IP 地址').fill(form.ip)
  if (form.advanced) await dialog.getByText('高级模式（自动授权）').click()
  if (form.port !== undefined) await dialog.locator('.el-input-number input').fill(String(form.port))
  await dialog.getByRole('button', { name: '连接', exact: true }).click()
  return dialog
}

async function logged(app: App, text: string, since = 0): Promise<void> {
  try {
    await expect.poll(() => app.console.slice(since).some((l) => l.includes(text)), { timeout: 30_000 }).toBe(true)
  } catch (error) {
    throw new Error(`no log line "${text}"; the page logged:\n${app.console.slice(since).slice(-40).join('\n')}`, { cause: error })
  }
}

// What earlier tests left is removed, once the stored list has been read.
async function clearDevices(app: App): Promise<void> {
  await logged(app, '设备加载流程全部完成')
  for (const ip of (await rows(app.page)).map((r) => r[1])) {
    await row(app.page, ip).getByRole('button', { name: '删除' }).click()
    await app.page.locator('.el-message-box').last().getByRole('button', { name: '确定删除' }).click()
    await expect.poll(() => cells(app.page, ip)).toBeUndefined()
  }
}

describe('the device page', () => {
  it('connects through the form, follows the links, reconnects, disconnects and deletes', async () => {
    const sim = await phone('127.0.0.71', 19010)
    const app = await openApp()
    const { page } = app
    await page.getByText('暂无设备，请连接设备').waitFor()
    expect(app.sdkFetches()).toBe(0)

    await connect(app, { ip: '127.0.0.71' })
    await toast(page, '连接成功')
    expect(await rows(page)).toEqual([['127.0.0.71:19010', '127.0.0.71', '19010', '无障碍模式', '在线', '当前设备修改模式断开删除']])
    expect(app.sdkFetches()).toBe(1)

    // The phone closes both links: the row turns offline.
    await sim.command({ cmd: 'close', link: 'sys', code: 1001 })
    await sim.command({ cmd: 'close', link: 'app', code: 1001 })
    await expect.poll(() => rows(page)).toEqual([['127.0.0.71:19010', '127.0.0.71', '19010', '无障碍模式', '离线', '重连删除']])

    await row(page, '127.0.0.71').getByRole('button', { name: '重连' }).click()
    await toast(page, '重连成功')
    await expect.poll(async () => (await rows(page))[0][4]).toBe('在线')
    expect(app.sdkFetches()).toBe(1)

    await row(page, '127.0.0.71').getByRole('button', { name: '断开' }).click()
    await toast(page, '已断开连接')
    await expect.poll(async () => (await rows(page))[0][4]).toBe('离线')
    await sim.next((r) => r.event === 'closed' && r.reason === 'closed by the tool')

    await row(page, '127.0.0.71').getByRole('button', { name: '删除' }).click()
    const box = page.locator('.el-message-box')
    await expect.poll(() => box.innerText()).toContain('确定要删除设备 "127.0.0.71:19010" 吗？删除后将无法恢复。')
    await box.getByRole('button', { name: '确定删除' }).click()
    await toast(page, '设备已删除')
    await page.getByText('暂无设备，请连接设备').waitFor()
    await page.context().close()
  })

  it('a refused port fails at once and keeps the dialog as it was', async () => {
    const app = await openApp()
    const started = Date.now()
    const dialog = await connect(app, { ip: '127.0.0.72', label: '没有手机', port: 19010 })
    await toast(app.page, '连接失败')
    expect(Date.now() - started).toBeLessThan(8_000)
    expect(await dialog.getByPlaceholder('请输入设备名称').inputValue()).toBe('没有手机')
    expect(await dialog.getByPlaceholder('请输入 IP 地址').inputValue()).toBe('127.0.0.72')
    expect(await cells(app.page, '127.0.0.72')).toBeUndefined()
    await logged(app, 'wsSys 连接错误')
    await app.page.context().close()
  })

  it('changes the mode between the two ports of one address with no offline warning', async () => {
    await phone('127.0.0.73', 19010)
    await phone('127.0.0.73', 19011)
    const app = await openApp()
    await connect(app, { ip: '127.0.0.73', label: '切换' })
    await toast(app.page, '连接成功')
    await row(app.page, '127.0.0.73').getByRole('button', { name: '修改模式' }).click()
    const dialog = app.page.locator('.el-dialog', { hasText: '修改连接模式' })
    expect(await dialog.locator('.el-radio.is-checked').innerText()).toBe('高级模式')
    const since = app.console.length
    await dialog.getByRole('button', { name: '确认修改' }).click()
    await toast(app.page, '模式修改成功')
    await expect.poll(() => cells(app.page, '127.0.0.73')).toEqual(['切换', '127.0.0.73', '19011', '高级模式', '在线', '当前设备修改模式断开删除'])
    await logged(app, '高级权限申请完成')
    expect(app.console.slice(since).filter((l) => l.includes('已断开连接'))).toEqual([])
    await app.page.context().close()
  })

  it('runs the advanced mode through an app restart: grants, activation, relink', async () => {
    const sim = await phone('127.0.0.74', 19011, {
      auth: { granted: granted(['openSms', 'openAccessibilityService']) },
      restart: { delayMs: 300 },
    })
    const app = await openApp()
    await connect(app, { ip: '127.0.0.74', label: '高级', advanced: true })
    await toast(app.page, '连接成功')
    await logged(app, '无障碍 — 授权成功')
    await logged(app, '高级权限申请完成')
    const shell = sim.reports.filter((r) => r.event === 'shell').map((r) => r.shell)
    expect(shell).toEqual([
      'pm grant com.tavrin.sim android.permission.READ_SMS',
      'pm grant com.tavrin.sim android.permission.SEND_SMS',
      "nohup am instrument -w -r -e debug false -e class 'run.RunTest#useAppContext' com.tavrin.sim/androidx.test.runner.AndroidJUnitRunner >/storage/emulated/0/Download/log_u2.txt 2>&1 &",
    ])
    expect(sim.reports.filter((r) => r.event === 'restart')).toHaveLength(1)
    expect(sim.reports.filter((r) => r.event === 'connected').map((r) => r.link)).toEqual(['sys', 'app', 'sys', 'app'])
    await expect.poll(async () => (await cells(app.page, '127.0.0.74'))?.[4]).toBe('在线')
    await app.page.context().close()
  })

  it('a hostile package name sends no shell line', async () => {
    const sim = await phone('127.0.0.75', 19011, {
      device_info: { packName: 'com.tavrin.sim;reboot' },
      auth: { granted: {} },
    })
    const app = await openApp()
    await connect(app, { ip: '127.0.0.75', advanced: true })
    await toast(app.page, '连接成功')
    await logged(app, '权限申请过程出错: 包名格式无效: "com.tavrin.sim;reboot"')
    expect(sim.reports.filter((r) => r.event === 'shell')).toEqual([])
    await app.page.context().close()
  })

  it('devices survive a restart of the host on the same config folder, offline and in order', async () => {
    await phone('127.0.0.77', 19010)
    await phone('127.0.0.78', 19010)
    let app = await openApp()
    await clearDevices(app)
    await connect(app, { ip: '127.0.0.77', label: '第一' })
    await toast(app.page, '连接成功')
    const since = app.console.length
    await connect(app, { ip: '127.0.0.78', label: '第二' })
    await expect.poll(() => cells(app.page, '127.0.0.78')).toBeDefined()
    await logged(app, '✅ 已保存 2 个设备记录到数据库', since)
    await app.page.context().close()

    await front.stop()
    front = await startTestFront({ configHome })
    app = await openApp()
    await expect.poll(() => rows(app.page)).toEqual([
      ['第一', '127.0.0.77', '19010', '无障碍模式', '离线', '重连删除'],
      ['第二', '127.0.0.78', '19010', '无障碍模式', '离线', '重连删除'],
    ])
    expect(app.sdkFetches()).toBe(0)
    await app.page.context().close()
  })

  it('the selector on /image and /node follows the current device and switches it', async () => {
    await phone('127.0.0.79', 19010)
    await phone('127.0.0.80', 19010)
    const app = await openApp()
    const { page } = app
    await clearDevices(app)
    await connect(app, { ip: '127.0.0.79', label: '甲' })
    await toast(page, '连接成功')
    await connect(app, { ip: '127.0.0.80', label: '乙' })
    await expect.poll(() => cells(page, '127.0.0.80')).toBeDefined()
    const selector = page.locator('.device-selector')
    for (const [entry, choose, current] of [['图色', '乙', '乙'], ['节点', '甲', '甲']] as const) {
      await page.locator('.el-menu-item', { hasText: entry }).click()
      await expect.poll(() => selector.locator('.el-select').innerText()).toBe(choose === '乙' ? '甲' : '乙')
      await selector.locator('.el-select').click()
      const options = page.locator('.el-select-dropdown:visible .el-select-dropdown__item')
      await expect.poll(() => options.allInnerTexts()).toEqual(['甲\n在线', '乙\n在线'])
      await options.filter({ hasText: choose }).click()
      await expect.poll(() => selector.locator('.el-select').innerText()).toBe(current)
    }
    await selector.getByRole('button', { name: '设备管理' }).click()
    await expect.poll(() => cells(page, '127.0.0.79')).toEqual(['甲', '127.0.0.79', '19010', '无障碍模式', '在线', '当前设备修改模式断开删除'])
    await page.context().close()
  })

  it('shows the table whole at 1280 × 720 and 900 × 600: one line per cell, cut text whole on hover', async () => {
    const LONG = '实验室三号机架上的测试手机 PeerPhone-Lab-0003'
    await phone('127.0.0.121', 19010)
    await phone('127.0.0.122', 19010)
    await phone('127.0.0.123', 19010)
    const app = await openApp()
    const { page } = app
    await clearDevices(app)
    // The widget library speaks Chinese: the empty table's own text.
    expect(await page.locator('.device-list .el-table__empty-text').innerText()).toBe('暂无数据')
    await connect(app, { ip: '127.0.0.121', label: 'PeerPhone' })
    await toast(page, '连接成功')
    await connect(app, { ip: '127.0.0.122', label: LONG })
    await expect.poll(() => cells(page, '127.0.0.122')).toBeDefined()
    await connect(app, { ip: '127.0.0.123', label: '离线的那台' })
    await expect.poll(() => cells(page, '127.0.0.123')).toBeDefined()
    await row(page, '127.0.0.123').getByRole('button', { name: '断开' }).click()
    await expect.poll(async () => (await cells(page, '127.0.0.123'))?.[4]).toBe('离线')

    for (const [width, height] of [[1280, 720], [900, 600]]) {
      await resize(page, width, height)
      const at = `${width} × ${height}`
      expect(await notWhollyShown(page, ['.home-container .toolbar .el-button', '.device-list th', '.device-list .el-table__body .el-button']), at).toEqual([])
      expect(await page.locator('.device-list .el-table__body .el-button').count(), at).toBe(10)
      expect(await brokenCells(page, '.device-list'), at).toEqual([])
      expect(await overlappingAreas(page, ['.title-bar', '.home-container .toolbar', '.device-list']), at).toEqual([])
      expect(await overflowingFrames(page), at).toEqual([])
      // The mode and state tags show whole.
      const tags = await page.locator('.device-list .el-table__body td:nth-child(4) .cell, .device-list .el-table__body td:nth-child(5) .cell').evaluateAll((cells) =>
        cells.filter((c) => c.scrollWidth > c.clientWidth || c.querySelector('.el-tag')!.getBoundingClientRect().right > c.getBoundingClientRect().right).map((c) => c.textContent),
      )
      expect(tags, at).toEqual([])
      await page.screenshot({ path: `build/screenshots/device-${width}x${height}-chromium.png` })
    }
    // At 900 the long name is cut: the cell keeps one line, and hovering shows the whole name.
    const label = row(page, '127.0.0.122').locator('td').first().locator('.cell')
    expect(await label.evaluate((c) => c.scrollWidth > c.clientWidth)).toBe(true)
    await label.hover()
    await page.locator('.el-popper:visible', { hasText: LONG }).waitFor()
    // A short name, an address and a port fit whole.
    for (const column of [0, 1, 2])
      expect(await row(page, '127.0.0.121').locator('td').nth(column).locator('.cell').evaluate((c) => c.scrollWidth <= c.clientWidth)).toBe(true)
    await page.context().close()
  })

  it('the connect dialog with no phone online and the mode dialog fit inside the window at 1280 × 720 and 900 × 600', async () => {
    await phone('127.0.0.161', 19010)
    const app = await openApp()
    const { page } = app
    await clearDevices(app)
    const cancel = (title: string) => page.locator(dialogOf(title)).getByRole('button', { name: '取消' }).click()
    const cases: [shot: string, title: string, open: () => Promise<unknown>][] = [
      [
        'connect',
        '连接设备',
        async () => {
          await page.getByRole('button', { name: '连接设备' }).click()
          // Its tallest form: the empty-state picture in place of online devices.
          await page.locator(dialogOf('连接设备')).getByText('暂无在线设备').waitFor()
        },
      ],
      [
        'mode',
        '修改连接模式',
        async () => {
          await connect(app, { ip: '127.0.0.161', label: '窄窗手机' })
          await expect.poll(async () => (await cells(page, '127.0.0.161'))?.[4]).toBe('在线')
          await row(page, '127.0.0.161').getByRole('button', { name: '修改模式' }).click()
        },
      ],
    ]
    try {
      for (const [shot, title, open] of cases) {
        await open()
        await page.locator(dialogOf(title)).waitFor()
        for (const [width, height] of [[1280, 720], [900, 600]]) {
          await resize(page, width, height)
          const at = `${title} at ${width} × ${height}`
          await expect.poll(() => page.evaluate(fitProblems, dialogFit(title)), { message: at }).toEqual([])
          await page.screenshot({ path: `build/screenshots/dialog-${shot}-${width}x${height}-chromium.png` })
        }
        await resize(page, 1280, 720)
        await cancel(title)
        await page.locator(dialogOf(title)).waitFor({ state: 'hidden' })
      }
    } finally {
      await resize(page, 1280, 720)
      await page.context().close()
    }
  })
})
