import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterEach, describe, expect, it } from 'vitest'
import { notWhollyShownIn, overflowingFramesIn } from './support/boxes'
import { PhoneSim } from './support/phone-sim'
import { probeFixture } from './support/probeFixture'
import { phoneOptions } from './sdk-phone'

// The device, node and project pages in the real window at its default 1280 × 720:
// each filled with content, checked by boxes against what shows, and kept as a
// screenshot in build/screenshots/. The pages stay made between visits, and opening
// one again does what opening a new one does: the image page draws the current
// picture (here the node page's screenshot) and owns the main canvas from then on; the
// node page shows a blank canvas until it draws again; the device selector shows the
// device chosen on the device page; the project page makes a new project manager,
// which creates its tables again; the log shows its newest entry whole on each page.

const SHOTS = fileURLToPath(new URL('../../build/screenshots/', import.meta.url))

let sim: PhoneSim | undefined
let second: PhoneSim | undefined

afterEach(async () => {
  await sim?.stop()
  await second?.stop()
  sim = undefined
  second = undefined
})
// Registered last, so that it ends the probe before the phones go.
const probe = probeFixture()

// The page reports each filled page, then waits for the test's go file (written once
// the screenshot is taken) before it opens the next one.
// The phone listens on the form's default port.
const walkThePages = (ip: string, second: string, project: string, go: string) => `
  const canvasAt = (selector, x, y) => {
    const c = document.querySelector(selector)
    return { size: [c.width, c.height], pixel: Array.from(c.getContext('2d').getImageData(x, y, 1, 1).data) }
  }
  const lastLogRow = () => {
    const rows = document.querySelectorAll('.log-entry')
    const row = rows[rows.length - 1].getBoundingClientRect()
    const area = document.querySelector('.log-area').getBoundingClientRect()
    return { text: rows[rows.length - 1].textContent, whole: row.top >= area.top - 0.5 && row.bottom <= area.bottom + 0.5 }
  }
  const provided = (name) => {
    const provides = document.querySelector('#app').__vue_app__._context.provides
    return provides[Object.getOwnPropertySymbols(provides).find((s) => s.description === name)]
  }
  const logStore = () => provided('LogStore')
  // A new entry on the page shown: the panel scrolls to it and shows it whole.
  const newestShown = async (page) => {
    logStore().warn('测试', page + ' 页 ' + 'npm WARN deprecated package@1.0.0: no longer supported. '.repeat(8))
    await until(() => lastLogRow().text.includes(page + ' 页'))
    for (let i = 0; i < 10; i++) await frames()
    return lastLogRow()
  }
  const open = async (menu, marker) => {
    byText('.el-menu-item', menu).click()
    return until(() => document.querySelector(marker))
  }
  const sql = (query) => window.__TAVRIN_BRIDGE__.invoke('plugin:sql|select', { db: 'sqlite:tavrin.db', query, values: [] })
  const tables = async () => (await sql("SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('projects', 'ide_configs') ORDER BY name")).map((r) => r.name)
  const connect = async (label, address) => {
    ;(await until(() => byText('button', '连接设备'))).click()
    const dialog = (await until(() => [...document.querySelectorAll('input[placeholder="请输入 IP 地址"]')].find((e) => e.offsetParent))).closest('.el-dialog')
    const fill = (input, value) => {
      input.value = value
      input.dispatchEvent(new Event('input'))
    }
    fill(dialog.querySelector('input[placeholder="请输入设备名称"]'), label)
    fill(dialog.querySelector('input[placeholder="请输入 IP 地址"]'), address)
    byText('button', '连接', dialog).click()
    await until(() => [...document.querySelectorAll('.device-list .el-table__row')].find((r) => r.textContent.includes(label) && r.textContent.includes('在线')))
    await until(() => !document.querySelector('.el-message'), 10000).catch(() => {})
  }
  const chosenDevice = () => document.querySelector('.device-selector .el-select__selected-item:not(.is-hidden)')?.textContent.trim() ?? ''
  const whole = ${notWhollyShownIn.toString()}
  const overflowing = ${overflowingFramesIn.toString()}
  onPage('load', async () => {
    const bridge = window.__TAVRIN_BRIDGE__
    const invoke = bridge.invoke.bind(bridge)
    const reportPage = async (page, selectors, extra = {}) => {
      await frames()
      await report({ page, size: [innerWidth, innerHeight], hidden: whole(selectors), overflowing: overflowing(), ...extra })
      const file = ${JSON.stringify(go)} + '-' + page
      await until(() => invoke('plugin:fs|exists', { path: file }), 60000, 'the go for ' + page)
    }
    try {
      await until(() => window.PAGE_LOADED)
      await connect('测试手机', ${JSON.stringify(ip)})
      await reportPage('device', ['.home-container .toolbar .el-button', '.device-list th', '.device-list .el-table__body .el-button'])

      // The image page once before any picture: its canvas stays blank.
      await open('图色', '.main-canvas')
      const imageBefore = canvasAt('.main-canvas', 50, 50)

      await open('节点', '.node-tool')
      ;(await until(() => byText('button', '截图'))).click()
      const row = await until(() => document.querySelector('.el-tree-node[data-key="0-1"]'))
      row.querySelector('.el-tree-node__content').click()
      await until(() => document.querySelector('.code-text textarea').value.includes('findView'))
      await reportPage('node', ['.node-tool .tool-toolbar .el-button', '.node-card .card-header', '.tree-body .el-tree', '.props-card .prop-scroll', '.code-card textarea', '.code-card .el-button', '.log-panel .el-button'], {
        rows: document.querySelectorAll('.el-tree-node').length,
        picture: canvasAt('.node-canvas', 50, 50),
        device: chosenDevice(),
        newest: await newestShown('节点'),
      })

      // Opened again, the image page draws the node page's screenshot on its own canvas,
      // and the next edit draws there too.
      await open('图色', '.main-canvas')
      await frames()
      const redrawn = canvasAt('.main-canvas', 50, 50)
      byText('button', '灰度').click()
      await until(() => document.querySelector('.history-chain')?.textContent.includes('灰度'), 60000)
      await frames()
      await reportPage('image', ['.tool-toolbar .el-button', '.log-panel .el-button'], {
        before: imageBefore,
        redrawn,
        grey: canvasAt('.main-canvas', 50, 50),
        newest: await newestShown('图色'),
      })

      // Opened again, the node page shows a blank canvas until a node is chosen.
      await open('节点', '.node-tool')
      await frames()
      const blank = canvasAt('.node-canvas', 50, 50)
      document.querySelector('.el-tree-node[data-key="0-1"] .el-tree-node__content').click()
      await frames()
      const drawn = canvasAt('.node-canvas', 50, 50)

      // A second phone, made current on the device page: the selector shows it.
      await open('连接', '.home-container')
      await connect('第二台', ${JSON.stringify(second)})
      const secondRow = [...document.querySelectorAll('.device-list .el-table__row')].find((r) => r.textContent.includes('第二台'))
      byText('button', '选择', secondRow).click()
      await until(() => byText('button', '当前设备', secondRow))
      await open('节点', '.node-tool')
      await until(() => chosenDevice() === '第二台', 10000).catch(() => {})
      await reportPage('reopened', ['.node-tool .tool-toolbar .el-button', '.log-panel .el-button'], { blank, drawn, device: chosenDevice() })

      // Made ahead meanwhile, the project page has made no project manager yet: the
      // tables a manager creates are not there until the page opens.
      const kept = provided('KeptPages')
      await until(() => kept.made.value.includes('ProjectTool') && !kept.making.value, 60000, 'the project page made ahead')
      const aheadTables = await tables()
      bridge.invoke = (cmd, args, options) =>
        cmd === 'plugin:dialog|open' ? Promise.resolve(${JSON.stringify(project)}) : invoke(cmd, args, options)
      byText('.el-menu-item', '项目').click()
      // The page's project manager is ready once its IDE list shows.
      await until(() => document.querySelector('[data-test="ide-select"]')?.textContent.includes('VS Code'))
      byText('button', '导入项目').click()
      await until(() => document.querySelector('.project-list .el-table__row'))
      await until(() => !document.querySelector('.el-message'), 10000).catch(() => {})
      await reportPage('project', ['.project-tool .toolbar > *', '.project-list th', '.project-list .el-table__body .el-button', '.log-panel .el-button'], {
        aheadTables,
        newest: await newestShown('项目'),
      })

      // The project page opened again makes a new project manager: it creates the
      // tables that were dropped meanwhile, and the page lists what they hold.
      await open('连接', '.home-container')
      for (const table of ['projects', 'ide_configs']) await invoke('plugin:sql|execute', { db: 'sqlite:tavrin.db', query: 'DROP TABLE ' + table, values: [] })
      const dropped = await tables()
      await open('项目', '.project-tool')
      // The row shown stays until the new manager has read the emptied table.
      await until(() => !document.querySelector('.project-list .el-table__row'))
      await until(() => document.querySelector('[data-test="ide-select"]')?.textContent.includes('VS Code'))
      await frames()
      await reportPage('project-again', ['.project-tool .toolbar > *', '.log-panel .el-button'], {
        dropped,
        tables: await tables(),
        rows: document.querySelectorAll('.project-list .el-table__row').length,
        newest: await newestShown('项目'),
      })
    } catch (e) {
      // With the last log lines: the page's own account of what went wrong.
      const log = logStore().getLogs().slice(-5).map((e) => e.tag + ' ' + e.content.slice(0, 200))
      throw new Error(String(e) + ' | log: ' + log.join(' | '))
    }
  })
`

describe('the pages in the real window', () => {
  it('show their parts whole at 1280 × 720', async () => {
    sim = await PhoneSim.start({ address: '127.0.0.124', port: 19010, behaviours: [['phone', phoneOptions()]] })
    second = await PhoneSim.start({ address: '127.0.0.125', port: 19010, behaviours: [['phone', phoneOptions()]] })
    const work = mkdtempSync(join(tmpdir(), 'tavrin-pages-window-'))
    const project = join(work, 'demo-project')
    mkdirSync(project)
    writeFileSync(join(project, 'package.json'), JSON.stringify({ name: 'demo-project', dependencies: { '@tavrin/tavrin_sdk': '^1.2.0' } }))
    const go = join(work, 'go')
    // npm, which the project page runs in the background, stays on this machine.
    const npmHome = join(work, 'npm')
    probe.start(walkThePages(sim.address, second.address, project, go), {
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
    const newest = (page: string) => ({ text: expect.stringContaining(`${page} 页`), whole: true })
    // The fixture's screen at (50, 50): its red block.
    const RED = [200, 30, 30, 255]
    const checks: Record<string, (data: Record<string, any>) => void> = {
      device: () => {},
      node: (data) => {
        expect(data.rows).toBeGreaterThan(2)
        expect(data.picture).toEqual({ size: [360, 640], pixel: RED })
        expect(data.device).toBe('测试手机')
        expect(data.newest).toEqual(newest('节点'))
      },
      image: (data) => {
        expect(data.before).toEqual({ size: [300, 600], pixel: [0, 0, 0, 0] })
        expect(data.redrawn).toEqual({ size: [360, 640], pixel: RED })
        const [r, g, b] = data.grey.pixel
        expect([g, b]).toEqual([r, r])
        expect(r).not.toBe(200)
        expect(data.newest).toEqual(newest('图色'))
      },
      reopened: (data) => {
        expect(data.blank).toEqual({ size: [300, 150], pixel: [0, 0, 0, 0] })
        expect(data.drawn.size).toEqual([360, 640])
        expect(data.device).toBe('第二台')
      },
      project: (data) => {
        expect(data.aheadTables).toEqual([])
        expect(data.newest).toEqual(newest('项目'))
      },
      'project-again': (data) => {
        expect(data.dropped).toEqual([])
        expect(data.tables).toEqual(['ide_configs', 'projects'])
        expect(data.rows).toBe(0)
        expect(data.newest).toEqual(newest('项目'))
      },
    }
    for (const [page, check] of Object.entries(checks)) {
      // A report from the page carrying an error fails the test with it.
      const data = await probe.report(120_000)
      expect(data).toMatchObject({ page, size: [1280, 720], hidden: [], overflowing: [] })
      check(data)
      // Fails on a picture too small to show a page.
      await probe.screenshot(`${SHOTS}${page}-1280x720.png`)
      writeFileSync(`${go}-${page}`, '')
    }
    // Commands of the project page may still run on the host's workers as it ends.
    expect(await probe.stop(), 'the host ends cleanly on SIGTERM').toBe(0)
  }, 300_000)
})
