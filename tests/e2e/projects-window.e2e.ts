import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { boxesSource } from './support/boxes'
import { probeFixture } from './support/probeFixture'
import { tableBoxesSource } from './support/tableBoxes'
import { wmDisplayFixture } from './support/wmDisplay'

// The project page and each of its six dialogs in the real WebKitGTK window, at the
// window's 1280 × 720 and, resized, at 900 × 600: headers whole, columns apart, a
// row's buttons on one line whether or not it offers "升级", the plug-in table without
// a sideways scrollbar, every dialog inside the window; opened again, the page draws
// its unchanged rows and IDE once, never an empty table between. A screenshot of each
// step is kept in build/screenshots/.

const SHOTS = fileURLToPath(new URL('../../build/screenshots/', import.meta.url))

// The registry answers through the page's bridge: the newest SDK is 1.2.0 and every
// plug-in's is 1.1.0, so one row offers "升级" and the plug-in rows offer "更新".
const REGISTRY = {
  sdk: '1.2.0\n',
  plugin: '1.1.0\n',
  versions: JSON.stringify(['1.0.0', '1.1.0', '1.2.0']),
}

const STEPS = ['page', '创建项目', '版本管理', 'IDE 设置', '插件管理', '安装插件', '插件管理（无插件）', 'APK 打包'] as const

const probe = probeFixture()

// The page reports each step, then waits for the test's go file for that step (written
// once the screenshot is taken). The test resizes the window between the two rounds.
const script = (folders: string[], go: string) => `
  ${tableBoxesSource}
  ${boxesSource}
  const dialog = (title) => [...document.querySelectorAll('.el-dialog')].find((d) => d.querySelector('.el-dialog__title')?.textContent.trim() === title && d.getBoundingClientRect().width > 0)
  // A dialog has settled once its box stays put between frames.
  const settled = async (element) => {
    let last = ''
    for (let i = 0; i < 100; i++) {
      await frames()
      const r = JSON.stringify(element.getBoundingClientRect())
      if (r === last && !element.getAnimations({ subtree: true }).length) return
      last = r
    }
  }
  const closed = (title) => until(() => !dialog(title) && ![...document.querySelectorAll('.el-overlay')].some((o) => o.offsetParent), 30000, 'closed ' + title)
  const rowButton = (project, label) => {
    const row = [...document.querySelectorAll('.project-list .el-table__row')].find((r) => r.textContent.includes(project))
    return byText('.el-button', label, row)
  }
  const answers = ${JSON.stringify(REGISTRY)}
  const folders = ${JSON.stringify(folders)}
  // What the table's rows and the IDE select show, from a click until stop(): the
  // parts whose text or elements changed once the page was in the document, and the
  // fewest rows at the end of a frame's rendering.
  const watchTable = () => {
    const parts = { 'table rows': '.project-list .el-table__body', 'IDE select': '[data-test="ide-select"]' }
    const changed = new Set()
    let leastRows = Infinity
    let on = true
    const observer = new MutationObserver((list) => {
      for (const m of list) {
        const el = m.target.nodeType === 1 ? m.target : m.target.parentElement
        for (const [name, selector] of Object.entries(parts)) if (el?.closest(selector)) changed.add(name)
      }
    })
    observer.observe(document.documentElement, { subtree: true, childList: true, characterData: true })
    const tick = () => {
      if (!on) return
      // A task posted from the frame's callbacks runs once its rendering is done.
      const ended = new MessageChannel()
      ended.port1.onmessage = () => {
        if (document.querySelector('.project-list')) leastRows = Math.min(leastRows, document.querySelectorAll('.project-list .el-table__row').length)
      }
      ended.port2.postMessage(0)
      requestAnimationFrame(tick)
    }
    requestAnimationFrame(tick)
    return () => {
      on = false
      observer.disconnect()
      return { changed: [...changed], leastRows }
    }
  }
  onPage('load', async () => {
    const bridge = window.__TAVRIN_BRIDGE__
    const invoke = bridge.invoke.bind(bridge)
    const ps = (stdout) => Promise.resolve({ code: 0, signal: null, stdout, stderr: '' })
    // The statements the database has answered, in order.
    const answered = []
    bridge.invoke = (cmd, args, options) => {
      if (cmd === 'plugin:dialog|open') return Promise.resolve(folders.shift() ?? null)
      const text = cmd === 'plugin:shell|execute' ? args.args[3] : ''
      if (text.startsWith("npm view '@tavrin/tavrin_sdk' versions")) return ps(answers.versions)
      if (text.startsWith("npm view '@tavrin/tavrin_sdk' version")) return ps(answers.sdk)
      if (text.startsWith("npm view '@tavrin/tavrin-plugin-")) return ps(answers.plugin)
      const result = invoke(cmd, args, options)
      if (typeof args?.query === 'string') result.then(() => answered.push(args.query), () => {})
      return result
    }
    const versionWrites = () => answered.filter((q) => q.startsWith('UPDATE projects SET sdk_version = ?, latest_version = ?')).length
    let step = 0
    const reportStep = async (name, extra) => {
      await frames()
      await report({ step: name, size: [innerWidth, innerHeight], dialogs: dialogProblems(), overflowing: overflowingFramesIn(), ...extra })
      const file = ${JSON.stringify(go)} + '-' + step++
      await until(() => invoke('plugin:fs|exists', { path: file }), 60000, 'the go for ' + name)
    }
    const openDialog = async (title, open) => {
      await open()
      const d = await until(() => dialog(title), 30000, 'dialog ' + title)
      await settled(d)
      return d
    }
    const close = async (title) => {
      dialog(title).querySelector('.el-dialog__headerbtn').click()
      await closed(title)
    }
    await until(() => window.PAGE_LOADED, 30000, 'page')
    byText('.el-menu-item', '项目').click()
    await until(() => document.querySelector('[data-test="ide-select"]')?.textContent.includes('VS Code'), 30000, 'IDE list')
    for (let i = 0; i < 2; i++) {
      byText('button', '导入项目').click()
      await until(() => document.querySelectorAll('.project-list .el-table__row').length === i + 1, 30000, 'import ' + i)
    }
    // Enough IDE commands that the settings dialog's list scrolls; the page reads them when opened anew.
    for (let i = 1; i <= 6; i++)
      await invoke('plugin:sql|execute', {
        db: 'sqlite:tavrin.db',
        query: 'INSERT INTO ide_configs (id, name, command, is_default) VALUES (?, ?, ?, 0)',
        values: ['ide_' + i, '编辑器 ' + i, 'editor-' + i + ' --new-window "{path}"'],
      })
    byText('.el-menu-item', '连接').click()
    await until(() => !document.querySelector('.project-list'), 30000, 'the device page')
    // Opened again, the page keeps its rows and IDE on screen while its new manager reads
    // the same ones and refreshes both projects' versions to what they were.
    const written = versionWrites()
    const stopWatching = watchTable()
    byText('.el-menu-item', '项目').click()
    await until(() => versionWrites() === written + 2, 30000, "the new manager's version refresh")
    await frames()
    await frames()
    const reopened = stopWatching()
    await until(() => document.querySelectorAll('.project-list .el-table__row').length === 2, 30000, 'the rows again')
    await until(() => rowButton('demo-project', '升级'), 30000, 'the upgrade button')
    await until(() => !document.querySelector('.el-message'), 10000, 'toasts gone').catch(() => {})
    for (const size of [[1280, 720], [900, 600]]) {
      await until(() => innerWidth === size[0] && innerHeight === size[1], 30000, 'size ' + size)
      await frames()
      await reportStep('page', {
        hidden: notWhollyShownIn(['.project-tool .toolbar > *', '.project-list th', '.project-list .el-table__body .el-button', '.log-panel .el-button']),
        table: tableProblems('.project-list'),
        ...(size[0] === 1280 ? { reopened } : {}),
      })
      await openDialog('创建项目', () => byText('button', '创建项目').click())
      await reportStep('创建项目', {})
      await close('创建项目')
      const versions = await openDialog('版本管理', () => rowButton('demo-project', '版本').click())
      await until(() => !versions.querySelector('.el-select .is-loading'), 30000, 'versions')
      await reportStep('版本管理', {})
      await close('版本管理')
      await openDialog('IDE 设置', () => document.querySelector('button[aria-label="IDE 设置"]').click())
      await reportStep('IDE 设置', {})
      await close('IDE 设置')
      const plugins = await openDialog('插件管理', () => rowButton('demo-project', '插件').click())
      await until(() => plugins.querySelectorAll('.el-table__row').length === 2 && !plugins.querySelector('.el-loading-mask:not([style*="display: none"])'), 30000, 'plug-in rows')
      await until(() => byText('.el-button', '更新', plugins), 30000, 'the update button')
      await frames()
      await reportStep('插件管理', { table: tableProblems('.el-dialog:has(.plugin-actions)') })
      await openDialog('安装插件', () => byText('.el-button', '安装插件', plugins).click())
      await reportStep('安装插件', {})
      await close('安装插件')
      await close('插件管理')
      // A project without plug-ins: the dialog shows its empty view, its tallest content.
      const none = await openDialog('插件管理', () => rowButton('a-project-with', '插件').click())
      await until(() => none.textContent.includes('当前项目未安装 Tavrin 插件'), 30000, 'the empty plug-in list')
      await settled(none)
      await reportStep('插件管理（无插件）', { hidden: notWhollyShownIn(['.el-dialog:has(.plugin-actions) .plugin-actions .el-button']) })
      await close('插件管理')
      await openDialog('APK 打包', () => rowButton('demo-project', '打包').click())
      await reportStep('APK 打包', {})
      await close('APK 打包')
    }
  })
`

const SHOT_NAMES: Record<(typeof STEPS)[number], string> = {
  page: 'page',
  创建项目: 'create',
  版本管理: 'versions',
  'IDE 设置': 'ide',
  插件管理: 'plugins',
  安装插件: 'plugin-install',
  '插件管理（无插件）': 'plugins-none',
  'APK 打包': 'build',
}

describe('project page in the real window', () => {
  it('shows the table and every dialog whole at 1280 × 720 and at 900 × 600', async () => {
    const work = mkdtempSync(join(tmpdir(), 'tavrin-projects-window-'))
    const project = (name: string, deps: Record<string, string>) => {
      const dir = join(work, name)
      mkdirSync(dir)
      writeFileSync(join(dir, 'package.json'), JSON.stringify({ name, dependencies: deps }))
      return dir
    }
    const demo = project('demo-project', {
      '@tavrin/tavrin_sdk': '^1.0.0',
      '@tavrin/tavrin-plugin-opencv': '^1.0.0',
      '@tavrin/tavrin-plugin-paddleocr': '^1.0.0',
    })
    // A long path, and a project that is up to date: its row offers no "升级".
    const current = project('a-project-with-a-rather-long-folder-name-for-the-path-column', { '@tavrin/tavrin_sdk': '^1.2.0' })
    const go = join(work, 'go')
    // Only the bridge's fake registry answers; npm itself never runs for a version here.
    const npmHome = join(work, 'npm')
    probe.start(script([demo, current], go), {
      env: {
        ...process.env,
        HOME: npmHome,
        npm_config_userconfig: join(npmHome, '.npmrc'),
        npm_config_cache: join(npmHome, 'cache'),
        npm_config_fetch_retries: '0',
        npm_config_audit: 'false',
        npm_config_fund: 'false',
        npm_config_update_notifier: 'false',
      },
    })
    let step = 0
    for (const [width, height] of [[1280, 720], [900, 600]]) {
      for (const name of STEPS) {
        const data = await probe.report(90_000)
        const at = `${name} at ${width} × ${height}`
        expect(data, at).toMatchObject({ step: name, size: [width, height] })
        // Every fault of every step is reported, not only the first.
        expect.soft({ dialogs: data.dialogs, overflowing: data.overflowing }, at).toEqual({ dialogs: [], overflowing: [] })
        if ('hidden' in data) expect.soft(data.hidden, at).toEqual([])
        if ('table' in data) expect.soft(data.table, at).toEqual([])
        // The rows may be drawn again with the new manager's equal ones (a slow host
        // reads them a frame later); they never go missing, and the IDE select stays.
        if ('reopened' in data) {
          const { changed, leastRows } = data.reopened as { changed: string[]; leastRows: number }
          expect.soft({ changed: changed.filter((part) => part !== 'table rows'), leastRows }, `${at}: the page opened again`).toEqual({ changed: [], leastRows: 2 })
        }
        await probe.screenshot(`${SHOTS}project-${SHOT_NAMES[name]}-${width}x${height}.png`)
        writeFileSync(`${go}-${step++}`, '')
      }
      if (width === 1280) (await probe.window()).resize(900, 600)
    }
    expect(await probe.stop()).toBe(0)
  }, 300_000)
})

// The create dialog and the removal question from the keyboard (xdotool). The page
// holds the creation's first write to disk until the page has seen a third Enter, then
// fails it, so the test presses Enter while the creation is known to run. The page reports:
// "ready" (the form filled, the name field focused), "running" (the creation holds),
// "created" (how many creations began), "asking" (the removal question up), "removed".
const keyboardScript = (folder: string, target: string) => `
  const dialog = (title) => [...document.querySelectorAll('.el-dialog')].find((d) => d.querySelector('.el-dialog__title')?.textContent.trim() === title && d.getBoundingClientRect().width > 0)
  const toasts = (start) => [...document.querySelectorAll('.el-message')].filter((m) => m.textContent.trim().startsWith(start)).length
  const rows = () => document.querySelectorAll('.project-list .el-table__row').length
  const type = (input, text) => {
    input.value = text
    input.dispatchEvent(new Event('input'))
  }
  const projectDir = ${JSON.stringify(target)} + '/enter-demo'
  onPage('load', async () => {
    const bridge = window.__TAVRIN_BRIDGE__
    const invoke = bridge.invoke.bind(bridge)
    let creations = 0
    // Counted after the form has taken each key.
    let enters = 0
    window.addEventListener('keydown', (e) => void (e.key === 'Enter' && enters++))
    bridge.invoke = async (cmd, args, options) => {
      if (cmd === 'plugin:dialog|open') return ${JSON.stringify(folder)}
      if (cmd === 'plugin:fs|mkdir' && args.path === projectDir) {
        creations++
        await until(() => enters >= 3, 60000, 'the third Enter')
        throw 'held for the test'
      }
      return invoke(cmd, args, options)
    }
    await until(() => window.PAGE_LOADED, 30000, 'page')
    byText('.el-menu-item', '项目').click()
    await until(() => document.querySelector('[data-test="ide-select"]')?.textContent.includes('VS Code'), 30000, 'IDE list')
    byText('button', '创建项目').click()
    const create = await until(() => dialog('创建项目'), 30000, 'the create dialog')
    type(create.querySelector('input[placeholder="选择项目存放目录"]'), ${JSON.stringify(target)})
    const name = create.querySelector('input[placeholder="my-project"]')
    type(name, 'enter-demo')
    name.focus()
    await frames()
    await report({ step: 'ready' })
    await until(() => creations > 0, 30000, 'a creation')
    await frames()
    await report({ step: 'running', busy: byText('button', '正在创建...', create)?.classList.contains('is-loading') ?? false })
    await until(() => toasts('创建失败: ') > 0, 60000, 'the failure toast')
    // Time for any creation a later key would have begun.
    await sleep(500)
    await report({ step: 'created', creations, toast: [...document.querySelectorAll('.el-message')].map((m) => m.textContent.trim()).find((t) => t.startsWith('创建失败: ')), open: !!dialog('创建项目') })

    create.closest('.el-overlay').querySelector('.el-dialog__headerbtn').click()
    await until(() => !dialog('创建项目'), 30000, 'the create dialog closed')
    byText('button', '导入项目').click()
    await until(() => rows() === 1, 30000, 'the imported row')
    const row = document.querySelector('.project-list .el-table__row')
    byText('.el-button', '删除', row).click()
    const box = await until(() => document.querySelector('.el-message-box'), 30000, 'the question')
    await until(() => document.activeElement && box.contains(document.activeElement), 30000, 'the question focused')
    await report({ step: 'asking', question: box.querySelector('.el-message-box__message').textContent.trim() })
    await until(() => toasts('已移除') > 0, 30000, 'the removal')
    await report({ step: 'removed', rows: rows() })
  })
`

describe('project dialogs from the keyboard in the real window', () => {
  const wm = wmDisplayFixture()

  it('Enter creates once, not again while the creation runs, and confirms the removal question', async () => {
    const work = mkdtempSync(join(tmpdir(), 'tavrin-projects-keys-'))
    const folder = join(work, 'keyed')
    mkdirSync(folder)
    writeFileSync(join(folder, 'package.json'), JSON.stringify({ name: 'keyed' }))
    const target = join(work, 'target')
    mkdirSync(target)
    probe.start(keyboardScript(folder, target), { env: wm.env })
    const window = await probe.window(60_000)
    expect(await probe.report(60_000)).toEqual({ step: 'ready' })
    window.press(['Return', 'Return'])
    expect(await probe.report(30_000)).toEqual({ step: 'running', busy: true })
    await probe.screenshot(`${SHOTS}project-create-keyboard-running.png`)
    window.press(['Return'])
    expect(await probe.report(60_000)).toEqual({ step: 'created', creations: 1, toast: '创建失败: held for the test', open: true })

    const asking = await probe.report(60_000)
    expect(asking).toEqual({ step: 'asking', question: '确定要从列表移除 "keyed" 吗？（不会删除文件）' })
    window.press(['Return'])
    expect(await probe.report(30_000)).toEqual({ step: 'removed', rows: 0 })
    expect(await probe.stop()).toBe(0)
  }, 180_000)
})
