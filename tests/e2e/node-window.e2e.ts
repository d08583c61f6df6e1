import { fileURLToPath } from 'node:url'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { NODE_FIT } from './support/nodePageView'
import { boxesSource } from './support/boxes'
import { PhoneSim } from './support/phone-sim'
import { probeFixture } from './support/probeFixture'
import { startWmDisplay, type WmDisplay } from './support/wmDisplay'
import { phoneOptions } from './sdk-phone'

// The node page in the real window under a window manager, with a simulated phone's
// tree and a node picked: at 1280 × 720 and at 900 × 600 its parts show whole, five
// property rows show, and rows wider than the tree column come into view by dragging
// the tree's own sideways bar with the real pointer. Screenshots in build/screenshots/.

const SHOTS = fileURLToPath(new URL('../../build/screenshots/', import.meta.url))
const SIZES = [
  [1280, 720],
  [900, 600],
] as const
const PARTS = [
  { name: 'screenshot button', selector: '.node-tool .tool-toolbar .el-button' },
  ...['截图预览', '节点树', '节点属性', '生成的代码'].map((name, index) => ({ name: `card ${name}`, selector: '.node-card .card-header', index })),
  { name: 'tree', selector: '.tree-body .el-tree' },
  { name: 'property header', selector: '.props-card thead' },
  { name: 'code box', selector: '.code-card textarea' },
  ...['测试', '复制'].map((name, index) => ({ name, selector: '.code-card .el-button', index })),
  ...['导出', '清空'].map((name, index) => ({ name: `log ${name}`, selector: '.log-panel .el-button', index })),
]

let wm: WmDisplay
let sim: PhoneSim

beforeAll(async () => {
  wm = await startWmDisplay()
  sim = await PhoneSim.start({ address: '127.0.0.163', port: 19010, behaviours: [['phone', phoneOptions()]] })
})
afterAll(async () => {
  await sim?.stop()
  await wm?.stop()
})
// Registered last, so that it ends the probe before the display goes.
const probe = probeFixture(afterAll)

const script = (ip: string) => `
  ${boxesSource}
  const sizes = ${JSON.stringify(SIZES)}
  const fit = ${JSON.stringify(NODE_FIT)}
  const parts = ${JSON.stringify(PARTS)}
  onPage('load', async () => {
    await until(() => window.PAGE_LOADED)
    ;(await until(() => byText('button', '连接设备'))).click()
    const dialog = (await until(() => document.querySelector('input[placeholder="请输入 IP 地址"]'))).closest('.el-dialog')
    const ip = dialog.querySelector('input[placeholder="请输入 IP 地址"]')
    ip.value = ${JSON.stringify(ip)}
    ip.dispatchEvent(new Event('input'))
    byText('button', '连接', dialog).click()
    await until(() => [...document.querySelectorAll('.device-list .el-tag')].find((t) => t.textContent.trim() === '在线'))
    byText('.el-menu-item', '节点').click()
    ;(await until(() => byText('button', '截图'))).click()
    const row = await until(() => document.querySelector('.el-tree-node[data-key="0-1"]'))
    row.querySelector('.el-tree-node__content').click()
    await until(() => document.querySelector('.code-text textarea').value.includes('findView'))
    for (const [width, height] of sizes) {
      await until(() => innerWidth === width && innerHeight === height)
      await frames()
      const list = document.querySelector('.tree-body .el-vl__window')
      const bar = document.querySelector('.tree-side-bar')
      const barBox = bar?.getBoundingClientRect()
      const wider = list.scrollWidth > list.clientWidth
      await report({
        size: [innerWidth, innerHeight],
        problems: viewProblems(parts),
        fit: await fitProblems(fit),
        wider,
        bar: wider && barBox?.width ? [barBox.left, barBox.top + barBox.height / 2] : null,
      })
      if (!wider || !barBox?.width) continue
      // The test drags the bar's thumb to the right with the pointer.
      await until(() => list.scrollLeft > 20)
      // The drag may still be under way: measure once the position has held for a while.
      let last = -1
      let still = 0
      await until(() => {
        still = list.scrollLeft === last ? still + 1 : 0
        last = list.scrollLeft
        return still >= 10
      })
      await frames()
      const cell = list.getBoundingClientRect()
      const rows = [...document.querySelectorAll('.tree-body .node-row')]
      await report({
        list: list.scrollLeft,
        bar: bar.scrollLeft,
        // Rows that start at the column's left edge have moved out to its left.
        moved: rows.some((r) => r.getBoundingClientRect().left < cell.left),
      })
    }
  })
`

describe('the node page in the real window under a window manager', () => {
  it('shows five property rows and scrolls the tree sideways by its bar at 1280 × 720 and 900 × 600', async () => {
    probe.start(script(sim.address), { env: wm.env })
    const window = await probe.window(60_000)
    for (const [width, height] of SIZES) {
      if (width !== SIZES[0][0]) window.resize(width, height)
      const data = await probe.report(90_000)
      const at = `${width} × ${height}`
      const { bar, wider, ...view } = data as { bar: [number, number] | null; wider: boolean }
      expect(view, at).toEqual({ size: [width, height], problems: [], fit: [] })
      window.screenshot(`${SHOTS}node-${width}x${height}.png`)
      // The fixture's rows fit the wide column; in the narrow one they do not.
      expect(wider, at).toBe(width < 1000)
      if (!bar) continue
      window.drag([bar[0] + 6, bar[1]], [bar[0] + 66, bar[1]])
      const scrolled = await probe.report<{ list: number; bar: number; moved: boolean }>(30_000)
      expect(scrolled.list, at).toBe(scrolled.bar)
      expect(scrolled.moved, at).toBe(true)
      window.screenshot(`${SHOTS}node-scrolled-${width}x${height}.png`)
    }
    expect(await probe.stop()).toBe(0)
  }, 240_000)
})
