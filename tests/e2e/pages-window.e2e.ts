import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, describe, expect, it } from 'vitest'
import { boxesSource } from './support/boxes'
import { PhoneSim } from './support/phone-sim'
import { probeFixture } from './support/probeFixture'
import { phoneOptions } from './sdk-phone'

// The device, node and project pages in the real window at its default 1280 × 720:
// each filled with content, checked by boxes against what shows, and kept as a
// screenshot in build/screenshots/.

const SHOTS = 'build/screenshots'

const probe = probeFixture()
let sim: PhoneSim | undefined

afterEach(async () => {
  await sim?.stop()
  sim = undefined
})

// The page reports each filled page, then waits for the test's go file (written once
// the screenshot is taken) before it opens the next one.
// The phone listens on the form's default port.
const walkThePages = (ip: string, project: string, go: string) => `
  ${boxesSource}
  onPage('load', async () => {
    const bridge = window.__TAVRIN_BRIDGE__
    const invoke = bridge.invoke.bind(bridge)
    const reportPage = async (page, selectors, extra = {}) => {
      await frames()
      await report({ page, size: [innerWidth, innerHeight], hidden: notWhollyShownIn(selectors), overflowing: overflowingFramesIn(), ...extra })
      const file = ${JSON.stringify(go)} + '-' + page
      await until(() => invoke('plugin:fs|exists', { path: file }), 60000, 'the go for ' + page)
    }
    await until(() => window.PAGE_LOADED)
    ;(await until(() => byText('button', '连接设备'))).click()
    const dialog = (await until(() => document.querySelector('input[placeholder="请输入 IP 地址"]'))).closest('.el-dialog')
    const fill = (input, value) => {
      input.value = value
      input.dispatchEvent(new Event('input'))
    }
    fill(dialog.querySelector('input[placeholder="请输入设备名称"]'), '测试手机')
    fill(dialog.querySelector('input[placeholder="请输入 IP 地址"]'), ${JSON.stringify(ip)})
    byText('button', '连接', dialog).click()
    await until(() => [...document.querySelectorAll('.device-list .el-tag')].find((t) => t.textContent.trim() === '在线'))
    await until(() => !document.querySelector('.el-message'), 10000).catch(() => {})
    await reportPage('device', ['.home-container .toolbar .el-button', '.device-list th', '.device-list .el-table__body .el-button'])

    byText('.el-menu-item', '节点').click()
    ;(await until(() => byText('button', '截图'))).click()
    const row = await until(() => document.querySelector('.el-tree-node[data-key="0-1"]'))
    row.querySelector('.el-tree-node__content').click()
    await until(() => document.querySelector('.code-text textarea').value.includes('findView'))
    await reportPage('node', ['.node-tool .tool-toolbar .el-button', '.node-card .card-header', '.tree-body .el-tree', '.props-card .el-table', '.code-card textarea', '.code-card .el-button', '.log-panel .el-button'], {
      rows: document.querySelectorAll('.el-tree-node').length,
    })

    bridge.invoke = (cmd, args, options) =>
      cmd === 'plugin:dialog|open' ? Promise.resolve(${JSON.stringify(project)}) : invoke(cmd, args, options)
    byText('.el-menu-item', '项目').click()
    // The page's project manager is ready once its IDE list shows.
    await until(() => document.querySelector('[data-test="ide-select"]')?.textContent.includes('VS Code'))
    byText('button', '导入项目').click()
    await until(() => document.querySelector('.project-list .el-table__row'))
    await until(() => !document.querySelector('.el-message'), 10000).catch(() => {})
    await reportPage('project', ['.project-tool .toolbar > *', '.project-list th', '.project-list .el-table__body .el-button', '.log-panel .el-button'])
  })
`

describe('the pages in the real window', () => {
  it('show their parts whole at 1280 × 720', async () => {
    sim = await PhoneSim.start({ address: '127.0.0.124', port: 19010, behaviours: [['phone', phoneOptions()]] })
    const work = mkdtempSync(join(tmpdir(), 'tavrin-pages-window-'))
    const project = join(work, 'demo-project')
    mkdirSync(project)
    writeFileSync(join(project, 'package.json'), JSON.stringify({ name: 'demo-project', dependencies: { '@tavrin/tavrin_sdk': '^1.2.0' } }))
    const go = join(work, 'go')
    // npm, which the project page runs in the background, stays on this machine.
    const npmHome = join(work, 'npm')
    probe.start(walkThePages(sim.address, project, go), {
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
    for (const page of ['device', 'node', 'project']) {
      const data = await probe.report(90_000)
      expect(data).toMatchObject({ page, size: [1280, 720], hidden: [], overflowing: [] })
      if (page === 'node') expect(data.rows).toBeGreaterThan(2)
      await probe.screenshot(join(SHOTS, `${page}-1280x720.png`))
      writeFileSync(`${go}-${page}`, '')
    }
    await probe.stop()
  }, 240_000)
})
