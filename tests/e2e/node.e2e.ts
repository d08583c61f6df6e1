import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import type { Browser, Page } from 'playwright-core'
import { openAppPage } from './support/appPage'
import { launchChromium } from './support/browser'
import { brokenCells, fitProblems, notWhollyShown, overflowingFrames, overlappingAreas, resize } from './support/boxes'
import { NODE_FIT } from './support/nodePageView'
import { PhoneSim } from './support/phone-sim'
import { startTestFront, type TestFront } from './support/testfront'
import { logTexts } from './support/logRows'
import { phoneOptions } from './sdk-phone'

// The node page in Chromium through the loopback test front, against two simulated
// phones: A serves the 360 × 640 fixture screen and tree, B a made-up 720 × 1280 one.

let browser: Browser
let front: TestFront
let page: Page
let lines: string[]
const sims: PhoneSim[] = []

const A = '127.0.0.91'
const B = '127.0.0.92'

// A free port of its own: another run of this suite on the machine must not take the address.
async function phone(address: string, parts: Record<string, Record<string, unknown>> = {}): Promise<PhoneSim> {
  const sim = await PhoneSim.start({ address, port: 0, behaviours: [['phone', phoneOptions(parts)]] })
  sims.push(sim)
  return sim
}

async function connect(sim: PhoneSim, label: string) {
  await page.getByRole('button', { name: '连接设备' }).click()
  const dialog = page.locator('.el-dialog', { hasText: '已连接设备' })
  await dialog.getByPlaceholder('请输入设备名称').fill(label)
  await dialog.getByPlaceholder('请输入 IP 地址').fill(sim.address)
  await dialog.locator('.el-input-number input').fill(String(sim.port))
  await dialog.getByRole('button', { name: '连接', exact: true }).click()
  // The dialog closes once this phone is connected; an earlier phone's toast may still show.
  await dialog.waitFor({ state: 'hidden', timeout: 20_000 })
  await page.locator('.el-tag', { hasText: `${label} (${sim.address})` }).waitFor({ state: 'attached' })
}

async function chooseDevice(label: string) {
  await page.locator('.device-selector .el-select').click()
  await page.locator('.el-select-dropdown__item:visible', { hasText: label }).click()
}

const toast = (text: string) => page.locator('.el-message', { hasText: text }).last().waitFor()
const codeText = () => page.locator('.code-text textarea').inputValue()
const treeRows = () => page.locator('.el-tree-node').evaluateAll((nodes) => nodes.map((n) => (n.textContent ?? '').trim()))
/** Waits for a console line with `text`, among the lines from index `since` on. */
const logged = (text: string, since = 0) =>
  expect.poll(() => lines.slice(since).some((l) => l.includes(text)), { timeout: 20_000 }).toBe(true)

/** Clicks the shown picture at a point given in device pixels. */
async function clickDevicePoint(x: number, y: number, screen: [number, number]) {
  const at = await page.locator('.node-canvas').evaluate(
    (canvas, [dx, dy, sw, sh]) => {
      const rect = canvas.getBoundingClientRect()
      const style = getComputedStyle(canvas)
      const border = parseFloat(style.borderLeftWidth)
      const width = rect.width - 2 * border
      const height = rect.height - 2 * border
      return { x: rect.left + border + ((dx + 0.5) / sw) * width, y: rect.top + border + ((dy + 0.5) / sh) * height }
    },
    [x, y, ...screen],
  )
  await page.mouse.click(at.x, at.y)
}

/** The check-box state of every property row, by label. */
const checkedRows = () =>
  page.locator('.props-card tbody tr').evaluateAll((trs) =>
    trs.filter((tr) => tr.querySelector('.el-checkbox.is-checked')).map((tr) => tr.querySelectorAll('td')[1]?.textContent?.trim()),
  )

async function tick(label: string) {
  await page.locator('.props-card tbody tr', { hasText: label }).locator('.el-checkbox').click()
}

beforeAll(async () => {
  front = await startTestFront({ configHome: mkdtempSync(join(tmpdir(), 'tavrin-node-')) })
  browser = await launchChromium()
  const a = await phone(A)
  const b = await phone(B, {
    device_info: { screenWidth: 720, screenHeight: 1280 },
    screenshot: { picture: { width: 720, height: 1280, background: [240, 240, 240], blocks: [] } },
    node_tree: { generate: { shape: 'wide', nodes: 300, branching: 4, screenWidth: 720, screenHeight: 1280, nullEvery: 0 } },
  })
  const app = await openAppPage(browser, front, { path: '/' })
  page = app.page
  lines = app.console
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: front.url })
  await connect(b, '手机B')
  await connect(a, '手机A')
  await page.locator('.el-menu-item', { hasText: '节点' }).click()
  await page.getByText('节点树').waitFor()
}, 60_000)

afterAll(async () => {
  await page?.context().close()
  await browser?.close()
  await front?.stop()
  await Promise.all(sims.map((s) => s.stop()))
})

describe('the node page', () => {
  it('fetches the tree beside the screenshot; a click on the picture selects, expands and snippets the node', async () => {
    await chooseDevice('手机A')
    expect(await codeText()).toBe('')
    await page.getByRole('button', { name: '截图' }).click()
    await expect.poll(() => page.locator('.node-canvas').evaluate((c: HTMLCanvasElement) => [c.width, c.height])).toEqual([360, 640])
    // Only the root is expanded: its children show, their children do not.
    await expect.poll(treeRows).toEqual(['android.widget.FrameLayout', '[设置][com.demo:id/title]android.widget.TextView', '[com.demo:id/list]android.widget.LinearLayout'])
    expect(await codeText()).toBe('await android.image.getImageBuf()\n')

    // The 确定 button, [20, 100, 180, 160].
    await clickDevicePoint(100, 130, [360, 640])
    await expect.poll(() => page.locator('.el-tree-node.is-current').textContent()).toBe('[确定][确定按钮][com.demo:id/ok]android.widget.Button')
    expect(await treeRows()).toContain('[取消][com.demo:id/cancel]android.widget.Button')
    await expect.poll(checkedRows).toEqual(['文本', '资源ID', '描述'])
    await expect.poll(codeText).toContain('    text: "确定", //文本\n    resourceId: "com.demo:id/ok", //资源ID\n    contentDescription: "确定按钮", //描述\n')
    await logged('✓ 最终选中: android.widget.Button')

    // A click on a tree row selects without expanding or collapsing.
    const before = await treeRows()
    await page.locator('.el-tree-node', { hasText: '[设置]' }).click()
    await expect.poll(checkedRows).toEqual(['文本', '资源ID'])
    expect(await treeRows()).toEqual(before)
  })

  it('builds the snippet from the check boxes and tests the exact selector on the phone', async () => {
    await clickDevicePoint(100, 130, [360, 640])
    await expect.poll(checkedRows).toEqual(['文本', '资源ID', '描述'])
    await tick('子节点数')
    await tick('深度')
    await tick('边界')
    await tick('描述')
    await expect.poll(checkedRows).toEqual(['文本', '资源ID', '边界', '深度', '子节点数'])
    await expect.poll(codeText).toContain('    boundsInScreen: "[20,100,180,160]", //边界\n    depth: "2", //深度\n    childCount: "0", //子节点数\n})')

    const sim = sims[0]
    await page.getByRole('button', { name: '测试' }).click()
    const frame = await sim.next((r) => r.event === 'frame' && typeof r.text === 'string' && r.text.includes('"findView"'))
    const sent = JSON.parse(frame.text as string)
    expect(JSON.stringify(sent.data)).toBe(
      JSON.stringify({
        nodeId: -1,
        res: {
          text: '确定', resourceId: 'com.demo:id/ok', boundsInScreenLeft: 20, boundsInScreenTop: 100,
          boundsInScreenRight: 180, boundsInScreenBottom: 160, depth: '2', childCount: 0,
        },
      }),
    )
    // The fixture keeps depth as a number, so the phone finds nothing for the text "2".
    await toast('未找到匹配的节点')

    await tick('深度')
    await page.getByRole('button', { name: '测试' }).click()
    await toast('找到节点: android.widget.Button 确定 确定按钮')

    await page.getByRole('button', { name: '复制' }).click()
    await toast('代码已复制到剪贴板')
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(await codeText())
  })

  it('keeps tree and picture of one phone when the device changes during a slow fetch', async () => {
    await sims[0].command({ cmd: 'nodes', delayMs: 1500 })
    await chooseDevice('手机A')
    // The row 0-0 of A's tree is highlighted; B's tree has a row 0-0 too.
    await page.locator('.el-tree-node', { hasText: '[设置]' }).click()
    await page.locator('.el-tree-node.is-current[data-key="0-0"]').waitFor()
    const before = lines.length
    await page.getByRole('button', { name: '截图' }).click()
    // A's own fetch has started: switching earlier would send it to B.
    await logged('正在获取节点树...', before)
    await chooseDevice('手机B')
    await page.getByRole('button', { name: '截图' }).click()
    await expect.poll(() => page.locator('.node-canvas').evaluate((c: HTMLCanvasElement) => c.width)).toBe(720)
    await expect.poll(() => page.locator('.el-tree-node').first().textContent()).toContain('第1项')
    // A's late tree arrives and is dropped.
    await logged('本次结果未采用')
    expect(await page.locator('.el-tree-node').first().textContent()).toContain('第1项')
    await page.locator('.el-tree-node[data-key="0-0"]').waitFor()
    expect(await page.locator('.el-tree-node.is-current').count()).toBe(0)
    await sims[0].command({ cmd: 'nodes', delayMs: 0 })
  })

  // From here on phone B's 720 × 1280 screen: the root's four children lie one above
  // the other, a quarter of the screen each.
  it('keeps every part of the page in view at 1280 × 720 and 900 × 600, with one-line cells', async () => {
    await chooseDevice('手机B')
    await page.getByRole('button', { name: '截图' }).click()
    await page.locator('.el-tree-node[data-key="0-3"]').waitFor()
    await page.locator('.el-tree-node[data-key="0-0"]').click()
    await expect.poll(checkedRows).toEqual(['文本', '资源ID'])
    const parts = [
      '.node-tool .tool-toolbar .el-select',
      '.node-tool .tool-toolbar .el-button',
      '.node-card .card-header',
      '.code-card .el-button',
      '.tree-body .el-tree',
      '.props-card .prop-scroll',
      '.props-card thead',
      '.code-card textarea',
      '.node-tool .tool-log',
      '.log-panel .el-button',
    ]
    const areas = ['.title-bar', '.node-tool .tool-toolbar', '.picture-column', '.tree-column', '.info-column', '.node-tool .tool-log']
    try {
      for (const [width, height] of [[900, 600], [1280, 720]]) {
        await resize(page, width, height)
        const at = `${width} × ${height}`
        await expect.poll(() => notWhollyShown(page, parts), { message: at }).toEqual([])
        expect(await overlappingAreas(page, areas), at).toEqual([])
        expect(await brokenCells(page, '.props-card'), at).toEqual([])
        expect(await overflowingFrames(page), at).toEqual([])
        await expect.poll(() => page.evaluate(fitProblems, NODE_FIT), { message: at }).toEqual([])
        await page.screenshot({ path: `build/screenshots/node-${width}x${height}-chromium.png` })
      }
    } finally {
      await resize(page, 1280, 720)
    }
  })

  it('at 900 × 600 the tree scrolls sideways by its bar and by a sideways wheel, the highlight going along', async () => {
    const sideways = () =>
      page.evaluate(() => {
        const list = document.querySelector('.tree-body .el-vl__window')!
        const bar = document.querySelector('.tree-side-bar')!
        const current = document.querySelector('.el-tree-node.is-current > .el-tree-node__content')!
        return {
          list: list.scrollLeft,
          bar: bar.scrollLeft,
          room: list.scrollWidth - list.clientWidth,
          // The highlighted row's background reaches the end of its parts.
          highlight: current.getBoundingClientRect().right >= current.querySelector('.node-row')!.getBoundingClientRect().right - 0.5,
        }
      })
    await page.locator('.el-tree-node[data-key="0-0"] .el-tree-node__content').click()
    try {
      await resize(page, 900, 600)
      const bar = page.locator('.tree-side-bar')
      await bar.waitFor()
      expect(await sideways()).toMatchObject({ list: 0, bar: 0, highlight: true })
      expect((await sideways()).room).toBeGreaterThan(20)
      // The bar moved as its thumb moves it (headless Chromium draws no scroll bars to drag;
      // the real window's suite drags the thumb).
      await bar.evaluate((b) => (b.scrollLeft = 60))
      await expect.poll(async () => (await sideways()).list).toBe(60)
      const dragged = await sideways()
      expect(dragged.bar).toBe(dragged.list)
      expect(dragged.highlight).toBe(true)
      // A sideways wheel over the rows, back to the start: the bar follows.
      const rows = (await page.locator('.tree-body .el-vl__window').boundingBox())!
      await page.mouse.move(rows.x + rows.width / 2, rows.y + 40)
      await page.mouse.wheel(-2000, 0)
      await expect.poll(sideways).toMatchObject({ list: 0, bar: 0 })
    } finally {
      await resize(page, 1280, 720)
    }
  })

  it('lines up the parts of a tree row on one baseline', async () => {
    // A zero-size mark at the start of each part sits on the line the part's text sits on.
    const spreads = await page.locator('.node-row').evaluateAll((rows) =>
      rows.map((row) => {
        const marks = [...row.children].map((part) => {
          const mark = document.createElement('span')
          mark.style.cssText = 'display:inline-block;width:0;height:0'
          part.prepend(mark)
          return mark
        })
        const ys = marks.map((m) => m.getBoundingClientRect().bottom)
        marks.forEach((m) => m.remove())
        return { row: row.textContent, parts: marks.length, spread: Math.max(...ys) - Math.min(...ys) }
      }),
    )
    expect(spreads.filter((r) => r.parts > 2).length).toBeGreaterThan(0)
    expect(spreads.filter((r) => r.spread > 0.5)).toEqual([])
  })

  it('shows a new node from the top of its table and scrolls the preview to its outline', async () => {
    const tableView = page.locator('.props-card .prop-scroll').first()
    const preview = page.locator('.picture-body')
    /** The picked node's outline on the shown picture, in the window's coordinates. */
    const outline = async () => {
      const bounds = JSON.parse(await page.locator('.props-card tbody tr', { hasText: '边界' }).locator('td').nth(2).innerText())
      return page.locator('.node-canvas').evaluate((canvas, [t, b]) => {
        const r = canvas.getBoundingClientRect()
        const border = parseFloat(getComputedStyle(canvas).borderTopWidth)
        const scale = (r.height - 2 * border) / 1280
        return { top: r.top + border + t * scale, bottom: r.top + border + b * scale }
      }, [bounds[1], bounds[3]])
    }
    const view = () => preview.evaluate((e) => {
      const r = e.getBoundingClientRect()
      return { top: r.top + e.clientTop, bottom: r.top + e.clientTop + e.clientHeight }
    })
    const inView = async () => {
      const [o, v] = await Promise.all([outline(), view()])
      return o.top >= v.top - 0.5 && o.bottom <= v.bottom + 0.5
    }

    await page.locator('.el-tree-node[data-key="0-0"]').click()
    await expect.poll(checkedRows).toEqual(['文本', '资源ID'])
    await tableView.evaluate((e) => (e.scrollTop = e.scrollHeight))
    await expect.poll(() => tableView.evaluate((e) => e.scrollTop)).toBeGreaterThan(0)
    expect(await preview.evaluate((e) => e.scrollTop)).toBe(0)

    // The last quarter lies below the visible part of the preview.
    await page.locator('.el-tree-node[data-key="0-3"]').click()
    await expect.poll(() => tableView.evaluate((e) => e.scrollTop)).toBe(0)
    expect(await notWhollyShown(page, ['.props-card tbody tr:nth-child(2)', '.props-card tbody tr:nth-child(3)'])).toEqual([])
    await expect.poll(inView).toBe(true)
    expect(await preview.evaluate((e) => e.scrollTop)).toBeGreaterThan(0)

    await page.locator('.el-tree-node[data-key="0-0"]').click()
    await expect.poll(inView).toBe(true)
    expect(await preview.evaluate((e) => e.scrollTop)).toBe(0)
  })

  it('reports a tree fetch as failed as soon as the phone closes its links, not at the time-out', async () => {
    const c = await phone('127.0.0.93', { node_tree: { delayMs: 120_000 } })
    await page.locator('.el-menu-item', { hasText: '连接' }).click()
    await connect(c, '手机C')
    await page.locator('.el-menu-item', { hasText: '节点' }).click()
    await chooseDevice('手机C')
    const before = lines.length
    await page.getByRole('button', { name: '截图' }).click()
    await logged('正在获取节点树...', before)
    await c.next((r) => r.event === 'frame' && typeof r.text === 'string' && r.text.includes('"getNode"'))
    const closed = Date.now()
    await c.command({ cmd: 'close', link: 'app' })
    await c.command({ cmd: 'close', link: 'sys' })
    const entry = page.locator('.log-entry', { hasText: '获取节点树失败: 连接已断开，请求未完成: {"app":"tav","fun":"getNode"' })
    await entry.waitFor({ state: 'visible', timeout: 20_000 })
    // The call's own time-out is 30 s after it was sent.
    expect(Date.now() - closed).toBeLessThan(20_000)
    expect((await logTexts(page)).filter((l) => l.includes('请求超时'))).toEqual([])
  })
})
