import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import http from 'node:http'
import type { AddressInfo } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import type { Browser, Locator, Page } from 'playwright-core'
import { ipcPath, openAppPage } from './support/appPage'
import { launchChromium } from './support/browser'
import { brokenCells, notWhollyShown, overflowingFrames, overlappingAreas, resize } from './support/boxes'
import { publishFixtures, startRegistry, type TestRegistry } from './support/registry'
import { dialogProblems, tableProblems } from './support/tableBoxes'
import { startTestFront, type TestFront } from './support/testfront'
import { buildUiWith } from './support/uiTestBuild'
import { logRows, logTexts } from './support/logRows'

// The project page in Chromium through the test front with the real shell
// service, the PowerShell stand-in, real npm and a loopback registry; the IDEs
// and the packer are fakes that record what they were given.

let registry: TestRegistry
let front: TestFront
let browser: Browser
let page: Page
let dist: string
let work: string
let evil: http.Server
const evilRequests: string[] = []
let evilPort = 0

const IDE_PROGRAMS = ['code', 'idea', 'cursor', 'xdg-open']

beforeAll(async () => {
  work = mkdtempSync(join(tmpdir(), 'tavrin-projects-'))
  registry = await startRegistry('127.0.0.31')
  evil = http.createServer((req, res) => {
    evilRequests.push(req.url ?? '')
    res.writeHead(404).end()
  })
  await new Promise<void>((r) => evil.listen(0, '127.0.0.66', () => r()))
  evilPort = (evil.address() as AddressInfo).port
  const bin = join(work, 'ide-bin')
  mkdirSync(bin)
  for (const name of IDE_PROGRAMS) {
    const file = join(bin, name)
    writeFileSync(
      file,
      `#!/usr/bin/env node\nrequire('fs').appendFileSync(process.env.TAVRIN_IDE_RECORD, JSON.stringify([${JSON.stringify(name)}, ...process.argv.slice(2)]) + '\\n')\n`,
    )
    chmodSync(file, 0o755)
  }
  ;[dist] = await Promise.all([buildUiWith({ VITE_TAVRIN_REGISTRY_URL: registry.url }), publishFixtures(registry)])
  front = await startTestFront({
    env: {
      ...registry.npmEnv,
      PATH: `${bin}:${registry.npmEnv.PATH}`,
      TAVRIN_IDE_RECORD: join(work, 'ide-record.jsonl'),
      TAVRIN_PACKER_CONTROL: join(work, 'packer-control.json'),
    },
  })
  browser = await launchChromium()
  page = (await openAppPage(browser, front, { path: '/project', dist })).page
}, 180_000)

afterAll(async () => {
  await browser?.close()
  await front?.stop()
  await registry?.stop()
  await new Promise((r) => evil?.close(r))
})

// A failed case leaves no dialog over the page for the next one; its log tells what happened.
afterEach(async (context) => {
  if (context.task.result?.state === 'fail')
    console.log((await logTexts(page)).slice(-25).join('\n'))
  for (const overlay of await page.locator('.el-overlay:visible').all()) await overlay.press('Escape').catch(() => {})
  await page.keyboard.press('Escape')
})

const dialog = (title: string) => page.locator('.el-dialog', { has: page.locator('.el-dialog__title', { hasText: title }) })
const row = (text: string) => page.locator('.project-list .el-table__row', { hasText: text })
const cell = (r: Locator, column: number) => r.locator('td').nth(column)
const toast = (text: string) => page.locator('.el-message', { hasText: text }).last()
const logLine = (text: string) => page.locator('.log-entry', { hasText: text })
const pick = async (answers: unknown[]) => void (await front.control('dialogs', { answers }))

async function choose(select: Locator, option: string) {
  await select.click()
  await page.locator('.el-select-dropdown__item:visible', { hasText: option }).first().click()
}

/**
 * Runs `check` at 1280 × 720 and at 900 × 600, once no toast and no busy mask lies
 * over the page (they would be taken for a cell drawn over a header); the page is
 * left at 1280 × 720.
 */
async function atBothSizes(check: (at: string) => Promise<void>) {
  await expect.poll(() => page.locator('.el-message, .el-loading-mask:visible').count(), { timeout: 30_000 }).toBe(0)
  try {
    for (const [width, height] of [[1280, 720], [900, 600]]) {
      await resize(page, width, height)
      await check(`${width} × ${height}`)
    }
  } finally {
    await resize(page, 1280, 720)
  }
}

const tableFaults = (root: string) => page.evaluate(tableProblems, root)
const PLUGIN_DIALOG = '.el-dialog:has(.plugin-actions)'

async function clickRow(name: string, label: string) {
  await row(name).getByRole('button', { name: label, exact: true }).click()
}

const readJson = (path: string) => JSON.parse(readFileSync(path, 'utf8'))
const sdkQueries = () => registry.requests.filter((r) => r === 'GET /@tavrin/tavrin_sdk').length

async function createProject(name: string) {
  await pick([[work]])
  await page.getByRole('button', { name: '创建项目' }).click()
  const d = dialog('创建项目')
  await d.getByPlaceholder('my-project').fill(name)
  await d.getByRole('button', { name: '浏览' }).click()
  await expect.poll(() => d.getByPlaceholder('选择项目存放目录').inputValue()).toBe(work)
  await d.getByRole('button', { name: '创建' }).click()
}

describe('project page against a real registry', () => {
  it('creates a project whose SDK survives the final install', async () => {
    await createProject('Demo App')
    await toast('项目创建成功').waitFor({ timeout: 60_000 })
    const dir = join(work, 'demo-app')
    const pkg = readJson(join(dir, 'package.json'))
    expect(pkg.name).toBe('demo-app')
    expect(pkg.scripts.build).toBe('node build.js')
    expect(Object.keys(pkg.dependencies)).toEqual(['@tavrin/tavlink', '@tavrin/tavrin-plugin-opencv', '@tavrin/tavrin_sdk'])
    expect(pkg.dependencies['@tavrin/tavrin_sdk']).toBe('^1.2.0')
    expect(existsSync(join(dir, 'node_modules/@tavrin/tavrin_sdk/package.json'))).toBe(true)
    expect(existsSync(join(dir, 'node_modules/@tavrin/tavrin-plugin-opencv/package.json'))).toBe(true)
    expect(readFileSync(join(dir, '.npmrc'), 'utf8')).toContain(`@tavrin:registry=${registry.url}`)
    expect(existsSync(join(dir, '_npmrc'))).toBe(false)
    expect(readFileSync(join(dir, '.gitignore'), 'utf8')).toBe('node_modules\ndist\n')
    await expect.poll(() => cell(row('demo-app'), 2).innerText()).toBe('1.2.0')
  })

  it('lays out the toolbar and the list at 1280 × 720 and 900 × 600', async () => {
    const toolbar = page.locator('.project-tool .toolbar')
    const box = (l: Locator) => l.evaluate((e) => e.getBoundingClientRect().toJSON() as DOMRect)
    // The create dialog of the case before fades out over the page first.
    await expect.poll(() => page.locator('.el-overlay:visible').count()).toBe(0)
    try {
      for (const [width, height] of [[1280, 720], [900, 600]]) {
        await resize(page, width, height)
        const at = `${width} × ${height}`
        expect(await notWhollyShown(page, ['.project-tool .toolbar > *', '.project-list th', '.project-list .el-table__body .el-button', '.project-tool .log-panel .el-button']), at).toEqual([])
        expect(await overlappingAreas(page, ['.title-bar', '.project-tool .tool-toolbar', '.project-list', '.project-tool .tool-log']), at).toEqual([])
        expect(await brokenCells(page, '.project-list'), at).toEqual([])
        expect(await tableFaults('.project-list'), at).toEqual([])
        expect(await overflowingFrames(page), at).toEqual([])
        // The IDE controls end at the bar's right edge; the space before them takes the rest.
        const [bar, gear, spacer] = await Promise.all([box(toolbar), box(toolbar.locator('> .el-button').last()), box(toolbar.locator('.spacer'))])
        expect(bar.right - gear.right, at).toBeLessThanOrEqual(8)
        expect(spacer.width, at).toBeGreaterThan(100)
        await page.screenshot({ path: `build/screenshots/project-${width}x${height}-chromium.png` })
      }
    } finally {
      await resize(page, 1280, 720)
    }
    // Only the select and the gear are small.
    const heights = await toolbar.locator('.el-button, .el-select__wrapper').evaluateAll((list) =>
      list.map((e) => [e.textContent?.trim() ?? '', Math.round(e.getBoundingClientRect().height)]),
    )
    expect(heights).toEqual([
      ['创建项目', 32],
      ['导入项目', 32],
      ['刷新版本', 32],
      ['VS Code', 24],
      ['', 24],
    ])
  })

  it('asks before creating into a folder that holds files, and writes nothing when cancelled', async () => {
    mkdirSync(join(work, 'busy'))
    writeFileSync(join(work, 'busy', 'keep.txt'), 'mine')
    await createProject('busy')
    const box = page.locator('.el-message-box', { hasText: '不是空的' })
    await box.waitFor()
    await box.getByRole('button', { name: '取消' }).click()
    await dialog('创建项目').getByRole('button', { name: '取消' }).click()
    expect(existsSync(join(work, 'busy', 'package.json'))).toBe(false)
    expect(await row('busy').count()).toBe(0)
  })

  it('refuses a target folder that is not an absolute path before anything is made', async () => {
    await page.getByRole('button', { name: '创建项目' }).click()
    const d = dialog('创建项目')
    await d.getByPlaceholder('my-project').fill('relative')
    await d.getByPlaceholder('选择项目存放目录').fill('ne/projects')
    await d.getByRole('button', { name: '创建' }).click()
    await toast('请选择绝对路径').waitFor()
    await d.getByRole('button', { name: '取消' }).click()
    await pick([['ne/projects']])
    await page.getByRole('button', { name: '导入项目' }).click()
    await toast('导入失败: ').waitFor()
    expect(await toast('导入失败: ').innerText()).toBe('导入失败: 请选择绝对路径: ne/projects')
    // The front runs in this folder: nothing was made under it, and no row was added.
    expect(existsSync(join(process.cwd(), 'ne'))).toBe(false)
    expect(await page.locator('.project-list .el-table__row', { hasText: 'relative' }).count()).toBe(0)
    expect(await page.locator('.project-list .el-table__row', { hasText: 'ne/projects' }).count()).toBe(0)
  })

  it('installs an older SDK, upgrades back, refreshes from the cache and keeps versions offline', async () => {
    await clickRow('demo-app', '版本')
    const d = dialog('版本管理')
    await choose(d.locator('[data-test="version-select"]'), '1.0.0')
    await d.getByRole('button', { name: '安装选中版本' }).click()
    await toast('已安装 v1.0.0').waitFor({ timeout: 60_000 })
    expect(readJson(join(work, 'demo-app', 'node_modules/@tavrin/tavrin_sdk/package.json')).version).toBe('1.0.0')
    await expect.poll(() => cell(row('demo-app'), 2).innerText()).toBe('1.0.0')

    // The opening's refresh cached the newest version: this one asks the registry nothing.
    const before = sdkQueries()
    await page.getByRole('button', { name: '刷新版本' }).click()
    await toast('版本信息已刷新').waitFor()
    expect(sdkQueries()).toBe(before)
    expect(await cell(row('demo-app'), 3).innerText()).toBe('1.2.0')

    // The row now offers "升级" as well: its six buttons still keep to one line, every column whole.
    await row('demo-app').getByRole('button', { name: '升级' }).waitFor()
    await atBothSizes(async (at) => {
      expect(await tableFaults('.project-list'), at).toEqual([])
      expect(await notWhollyShown(page, ['.project-list th', '.project-list .el-table__body .el-button']), at).toEqual([])
    })
    await clickRow('demo-app', '升级')
    await toast('已升级到 v1.2.0').waitFor({ timeout: 60_000 })
    expect(readJson(join(work, 'demo-app', 'node_modules/@tavrin/tavrin_sdk/package.json')).version).toBe('1.2.0')

    // A new opening of the page has no cache; offline, the known newest version stays.
    registry.setOffline(true)
    try {
      await page.locator('.el-menu-item', { hasText: '连接' }).first().click()
      await page.locator('.el-menu-item', { hasText: '项目' }).first().click()
      await row('demo-app').waitFor()
      await page.getByRole('button', { name: '刷新版本' }).click()
      // npm answers from its own cache when it cannot connect.
      await toast('版本信息已刷新').waitFor({ timeout: 60_000 })
      expect(await cell(row('demo-app'), 3).innerText()).toBe('1.2.0')
    } finally {
      registry.setOffline(false)
    }

    // A registry that answers with an error: a warning with npm's reason, no claim of success.
    registry.failing.add('tavrin_sdk')
    const refreshed = page.locator('.el-message', { hasText: '版本信息已刷新' })
    // The offline refresh's own toast must be gone first, or it would be taken for this one's.
    await expect.poll(() => refreshed.count(), { timeout: 30_000 }).toBe(0)
    try {
      await page.locator('.el-menu-item', { hasText: '连接' }).first().click()
      await page.locator('.el-menu-item', { hasText: '项目' }).first().click()
      await row('demo-app').waitFor()
      await page.getByRole('button', { name: '刷新版本' }).click()
      await toast('无法获取最新版本: ').waitFor({ timeout: 60_000 })
      expect(await toast('无法获取最新版本: ').innerText()).toBe('无法获取最新版本: npm error code E503')
      expect(await refreshed.count()).toBe(0)
      expect(await cell(row('demo-app'), 3).innerText()).toBe('1.2.0')
    } finally {
      registry.failing.clear()
    }
  })

  it('lists, installs, updates and uninstalls plug-ins; a crafted key reaches no host', async () => {
    const file = join(work, 'demo-app', 'package.json')
    const pkg = readJson(file)
    pkg.dependencies[`@tavrin/tavrin-plugin-x@http://127.0.0.66:${evilPort}/x.tgz`] = '1.0.0'
    writeFileSync(file, JSON.stringify(pkg, null, 2))

    await clickRow('demo-app', '插件')
    const d = dialog('插件管理')
    const pluginRow = (name: string) => d.locator('.el-table__row', { hasText: name })
    // The template declares ^1.0.0; the registry has 1.1.0.
    await expect.poll(() => pluginRow('tavrin-plugin-opencv').innerText()).toContain('可更新')
    await atBothSizes(async (at) => {
      expect(await tableFaults(PLUGIN_DIALOG), at).toEqual([])
      expect(await page.evaluate(dialogProblems), at).toEqual([])
      expect(await notWhollyShown(page, [`${PLUGIN_DIALOG} th`, `${PLUGIN_DIALOG} .el-table__body .el-button`]), at).toEqual([])
    })
    expect(await d.locator('.el-table__row').count()).toBe(1)
    expect(evilRequests).toEqual([])
    // npm itself refuses to install with such a key in the file.
    delete pkg.dependencies[`@tavrin/tavrin-plugin-x@http://127.0.0.66:${evilPort}/x.tgz`]
    writeFileSync(file, JSON.stringify(pkg, null, 2))
    await pluginRow('opencv').getByRole('button', { name: '更新' }).click()
    await toast('插件已更新到 1.1.0').waitFor({ timeout: 60_000 })
    await expect.poll(() => pluginRow('opencv').innerText()).toContain('已是最新')

    await d.getByRole('button', { name: '安装插件' }).click()
    const install = dialog('安装插件')
    await choose(install.locator('[data-test="plugin-select"]'), 'paddleocr')
    await install.getByRole('button', { name: '安装' }).click()
    await toast('插件安装成功').waitFor({ timeout: 60_000 })
    await expect.poll(() => pluginRow('paddleocr').innerText()).toContain('1.1.0')
    expect(readJson(file).dependencies['@tavrin/tavrin-plugin-paddleocr']).toBe('^1.1.0')

    await pluginRow('opencv').getByRole('button', { name: '卸载' }).click()
    await page.locator('.el-message-box').getByRole('button', { name: '卸载' }).click()
    await toast('插件卸载成功').waitFor({ timeout: 60_000 })
    expect(readJson(file).dependencies['@tavrin/tavrin-plugin-opencv']).toBeUndefined()
    expect(evilRequests).toEqual([])
  }, 120_000)

  it('removing the project whose plug-in dialog is open closes that dialog and its install dialog', async () => {
    const folder = join(work, 'short-lived')
    mkdirSync(folder)
    writeFileSync(join(folder, 'package.json'), JSON.stringify({ name: 'short-lived', dependencies: { '@tavrin/tavrin-plugin-opencv': '^1.0.0' } }))
    await pick([[folder]])
    await page.getByRole('button', { name: '导入项目' }).click()
    await toast('导入成功').waitFor()
    await clickRow('short-lived', '插件')
    await dialog('插件管理').getByRole('button', { name: '安装插件' }).click()
    await dialog('安装插件').waitFor()
    // The dialogs lie over the row: its button gets the click as a script would give it.
    await row('short-lived').getByRole('button', { name: '删除', exact: true }).dispatchEvent('click')
    await page.locator('.el-message-box').getByRole('button', { name: '确定' }).click()
    await toast('已移除').waitFor()
    await dialog('插件管理').waitFor({ state: 'hidden' })
    await dialog('安装插件').waitFor({ state: 'hidden' })
    expect(await row('short-lived').count()).toBe(0)
    expect(existsSync(join(folder, 'package.json'))).toBe(true)
  })

  it('opens a folder with a blank, quotes and dollars as one argument in the IDE and the file manager', async () => {
    const folder = join(work, "my proj it's $HOME $& $'")
    mkdirSync(folder)
    await pick([[folder]])
    await page.getByRole('button', { name: '导入项目' }).click()
    await toast('导入成功').waitFor()
    const record = join(work, 'ide-record.jsonl')
    const name = "my proj it's $HOME $& $'"
    await clickRow(name, '打开')
    await logLine(`已打开: ${name}`).waitFor()
    await choose(page.locator('[data-test="ide-select"]'), '文件管理器')
    await clickRow(name, '打开')
    await expect
      .poll(() => (existsSync(record) ? readFileSync(record, 'utf8').trim().split('\n').map((l) => JSON.parse(l)) : []))
      .toEqual([
        ['code', folder],
        ['xdg-open', folder],
      ])
  })

  it('builds an APK with the thirteen arguments, streaming its lines while it runs', async () => {
    const control = join(work, 'packer-control.json')
    const hold = join(work, 'packer-go')
    const runs = join(work, 'packer-runs.jsonl')
    writeFileSync(control, JSON.stringify({ apkLine: 'stderr', holdFile: hold, record: runs }))
    const icon = join(work, 'icon.png')
    writeFileSync(icon, Buffer.from('89504e470d0a1a0a0000', 'hex'))
    await clickRow('demo-app', '打包')
    const d = dialog('APK 打包')
    expect(await d.getByPlaceholder('我的应用').inputValue()).toBe('demo-app')
    await pick([[icon]])
    await d.getByRole('button', { name: '浏览' }).click()
    await expect.poll(() => d.getByPlaceholder('选择 png 图标路径').inputValue()).toBe(icon)
    await d.getByPlaceholder('com.example.app').fill('com.tavrin.demo')
    await d.getByPlaceholder('我的应用').fill("演示 'app' $x")
    await d.getByPlaceholder('12345').fill('42')
    await d.getByPlaceholder('user@example.com').fill('dev@example.com')
    await d.getByRole('button', { name: '开始打包' }).click()

    await logLine('构建完成: dist/main.js').waitFor({ timeout: 60_000 })
    await logLine('警告: 使用测试签名').waitFor({ timeout: 60_000 })
    const rows = await logRows(page)
    expect(rows.filter((r) => r.text.includes('构建警告: 示例')).map((r) => r.color)).toEqual(['rgb(230, 162, 60)'])
    expect(rows.filter((r) => r.text.includes('进度 75%'))).toHaveLength(1)
    expect(await toast('打包完成').count()).toBe(0)
    writeFileSync(hold, '')
    await toast('打包完成: ').waitFor({ timeout: 30_000 })
    const apk = join(work, 'demo-app', 'apk-out', 'com.tavrin.demo.apk')
    expect(existsSync(apk)).toBe(true)
    expect(await toast('打包完成: ').innerText()).toContain(apk)
    const dir = join(work, 'demo-app')
    expect(readFileSync(runs, 'utf8').trim().split('\n').map((l) => JSON.parse(l))).toEqual([
      ['--help'],
      ['build', '--project', dir, '--icon', icon, '--package', 'com.tavrin.demo', '--name', "演示 'app' $x", '--uid', '42', '--account', 'dev@example.com'],
    ])
    expect(readJson(join(dir, '.tavrin/build-config.json')).appName).toBe("演示 'app' $x")

    writeFileSync(control, JSON.stringify({ apkLine: 'none' }))
    await clickRow('demo-app', '打包')
    await dialog('APK 打包').getByRole('button', { name: '开始打包' }).click()
    await toast('打包失败: APK 打包完成，但未解析到产物路径').waitFor({ timeout: 60_000 })
    await dialog('APK 打包').getByRole('button', { name: '取消' }).click()
  })

  it('keeps a project whose final install failed and says so', async () => {
    registry.failing.add('tavrin-plugin-opencv')
    try {
      await createProject('half done')
      await toast('项目已创建，但依赖安装失败').waitFor({ timeout: 60_000 })
      expect(await toast('项目已创建，但依赖安装失败').innerText()).toMatch(/^项目已创建，但依赖安装失败: npm error \S[^\n]*$/)
    } finally {
      registry.failing.clear()
    }
    await row('half-done').waitFor()
    expect(existsSync(join(work, 'half-done', 'node_modules/@tavrin/tavrin_sdk'))).toBe(true)
  })

  // These two open the page anew and make the registry fail: they come after the cache-dependent steps.
  it('shows the IDE hint as text and no bare id before the list, and stores the file manager as it runs', async () => {
    // A new page whose database answers wait: the IDE list is not there yet.
    const held = await openAppPage(browser, front, { path: '/project', dist, hold: ['plugin:sql|select'] })
    try {
      const select = held.page.locator('[data-test="ide-select"]')
      await select.waitFor()
      expect(await select.innerText()).toBe('请选择')
      // Let them go: later ones pass, held ones go on to the host.
      await held.page.context().unroute(front.url + ipcPath('plugin:sql|select'))
      for (const route of held.held.get('plugin:sql|select') ?? []) await route.fallback()
      await expect.poll(() => select.innerText(), { timeout: 20_000 }).toBe('VS Code')
    } finally {
      await held.page.context().close()
    }

    const stored = () =>
      page.evaluate(() =>
        (window as unknown as { __TAVRIN_BRIDGE__: { invoke(c: string, a: unknown): Promise<{ command: string }[]> } }).__TAVRIN_BRIDGE__
          .invoke('plugin:sql|select', { db: 'sqlite:tavrin.db', query: "SELECT command FROM ide_configs WHERE id = 'explorer'", values: [] })
          .then((rows) => rows.map((r) => r.command)),
      )
    const shownCommand = async () => {
      await page.getByRole('button', { name: 'IDE 设置' }).click()
      const d = dialog('IDE 设置')
      expect(await d.locator('.hint').innerText()).toBe('提示：{path} 会在打开项目时替换为项目路径')
      const text = await d.locator('.ide-row', { hasText: '文件管理器' }).locator('.ide-command').innerText()
      await d.getByRole('button', { name: '关闭', exact: true }).click()
      await d.waitFor({ state: 'hidden' })
      return text
    }
    expect(await stored()).toEqual(['xdg-open "{path}"'])
    expect(await shownCommand()).toBe('xdg-open "{path}"')
    // A database seeded before the seed followed the platform gets the command that runs.
    await page.evaluate(() =>
      (window as unknown as { __TAVRIN_BRIDGE__: { invoke(c: string, a: unknown): Promise<unknown> } }).__TAVRIN_BRIDGE__.invoke('plugin:sql|execute', {
        db: 'sqlite:tavrin.db',
        query: "UPDATE ide_configs SET command = 'explorer \"{path}\"' WHERE id = 'explorer'",
        values: [],
      }),
    )
    await page.locator('.el-menu-item', { hasText: '连接' }).first().click()
    await page.locator('.el-menu-item', { hasText: '项目' }).first().click()
    await row('demo-app').waitFor()
    await expect.poll(stored).toEqual(['xdg-open "{path}"'])
    expect(await shownCommand()).toBe('xdg-open "{path}"')
  })

  it('a failed create toasts one line and logs npm\'s whole output', async () => {
    registry.failing.add('tavrin_sdk')
    const refreshed = page.locator('.el-message', { hasText: '版本信息已刷新' })
    // The offline refresh's own toast must be gone first, or it would be taken for this one's.
    await expect.poll(() => refreshed.count(), { timeout: 30_000 }).toBe(0)
    try {
      await createProject('no sdk')
      const shown = toast('创建失败: ')
      await shown.waitFor({ timeout: 60_000 })
      const text = await shown.innerText()
      expect(text).toMatch(/^创建失败: SDK 安装失败: npm error \S[^\n]*$/)
      const [one, lineHeight] = await shown.locator('.el-message__content').evaluate((e) => [e.getBoundingClientRect().height, parseFloat(getComputedStyle(e).lineHeight)])
      expect(one).toBeLessThanOrEqual(lineHeight + 1)
      const logged = await logLine('创建失败: SDK 安装失败: ').last().innerText()
      expect(logged).toContain(text)
      expect(logged.match(/npm error/g)?.length).toBeGreaterThan(1)
      expect(await dialog('创建项目').getByPlaceholder('my-project').inputValue()).toBe('no sdk')
    } finally {
      registry.failing.clear()
      await dialog('创建项目').getByRole('button', { name: '取消' }).click()
    }
    expect(await row('no-sdk').count()).toBe(0)
  })

  it('says in words that the registry refused or a program is missing, and logs the whole output', async () => {
    const shownFailures = page.locator('.el-message', { hasText: '失败' })
    // An earlier case's toast must be gone first, or it would be taken for this one's.
    await expect.poll(() => shownFailures.count(), { timeout: 30_000 }).toBe(0)
    // Nothing listens on the registry's port, and npm has no cache to answer from.
    await registry.setRefusing(true)
    rmSync(registry.npmEnv.npm_config_cache, { recursive: true, force: true })
    try {
      await createProject('refused')
      await toast('创建失败: ').waitFor({ timeout: 60_000 })
      expect(await toast('创建失败: ').innerText()).toBe('创建失败: 无法连接包仓库（ECONNREFUSED）')
      const logged = await logLine('创建失败: SDK 安装失败: ').last().innerText()
      expect(logged).toContain('npm error code ECONNREFUSED')
      expect(logged).toContain('npm error syscall connect')
      await dialog('创建项目').getByRole('button', { name: '取消' }).click()

      // A new opening of the page has no cached newest version, so the refresh asks.
      await page.locator('.el-menu-item', { hasText: '连接' }).first().click()
      await page.locator('.el-menu-item', { hasText: '项目' }).first().click()
      await row('demo-app').waitFor()
      await page.getByRole('button', { name: '刷新版本' }).click()
      await toast('无法获取最新版本: ').waitFor({ timeout: 60_000 })
      expect(await toast('无法获取最新版本: ').innerText()).toBe('无法获取最新版本: 无法连接包仓库（ECONNREFUSED）')
      expect(await logLine('无法获取最新版本: npm error code ECONNREFUSED').count()).toBe(1)
    } finally {
      await registry.setRefusing(false)
    }

    await page.getByRole('button', { name: 'IDE 设置' }).click()
    const ide = dialog('IDE 设置')
    await ide.getByPlaceholder('如 Cursor / WebStorm').fill('没装的编辑器')
    await ide.getByPlaceholder('如 cursor "{path}"').fill('no-such-editor "{path}"')
    await ide.getByRole('button', { name: '添加 IDE' }).click()
    await toast('IDE 添加成功').waitFor()
    await ide.getByRole('button', { name: '关闭', exact: true }).click()
    await ide.waitFor({ state: 'hidden' })
    expect(await page.locator('[data-test="ide-select"]').innerText()).toBe('没装的编辑器')
    await clickRow('demo-app', '打开')
    await toast('打开失败: ').waitFor()
    expect(await toast('打开失败: ').innerText()).toBe('打开失败: 找不到程序 no-such-editor')
    expect(await logLine('打开失败: ').last().innerText()).toContain('no-such-editor: No such file or directory')
    expect(await logLine('已打开: demo-app').count()).toBe(0)
  })
})
