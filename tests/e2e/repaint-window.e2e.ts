import { execFileSync } from 'node:child_process'
import { mkdirSync, mkdtempSync, statSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, describe, expect, it } from 'vitest'
import { PhoneSim } from './support/phone-sim'
import { startProbe, type Probe } from './support/probe'
import { phoneOptions } from './sdk-phone'

// Each step on the image page and each node pick in the real window, on the phone's
// 720 × 1280 screenshot: everything a click draws on the main canvas lands in one
// animation frame and nothing draws it again after; an edit finds the picture's pixels
// read while the page was idle; a node pick shows its highlighted row in view, its
// rows and its snippet in the first frame after the click. Screenshots of the window
// go to build/screenshots/.

const SHOTS = 'build/screenshots'
const SCREEN = { width: 720, height: 1280 }

let probe: Probe | undefined
let sim: PhoneSim | undefined

afterEach(async () => {
  if (probe && probe.process.exitCode === null) probe.process.kill('SIGKILL')
  probe = undefined
  await sim?.stop()
  sim = undefined
})

// The page records, from each click on, every drawing call on the canvases in the page
// and in which animation frame it came; the test reads the record per step.
const script = (ip: string, go: string) => `
  const DRAWS = ['drawImage', 'putImageData', 'fillRect', 'strokeRect', 'clearRect', 'fill', 'stroke']
  const rec = { on: false, frame: 0, draws: [], wholeReads: 0 }
  for (const name of [...DRAWS, 'getImageData']) {
    const proto = CanvasRenderingContext2D.prototype
    const orig = proto[name]
    proto[name] = function (...args) {
      if (rec.on && this.canvas.isConnected) {
        const cls = this.canvas.className.split(' ')[0]
        if (name !== 'getImageData') rec.draws.push([rec.frame, cls, name])
        else if (args[2] === this.canvas.width && args[3] === this.canvas.height) rec.wholeReads++
      }
      if (rec.on && name === 'getImageData' && !this.canvas.isConnected && args[2] === this.canvas.width && args[3] === this.canvas.height) rec.wholeReads++
      return orig.apply(this, args)
    }
  }
  const until = async (find, ms = 30000) => {
    const end = Date.now() + ms
    for (;;) {
      const found = find()
      if (found) return found
      if (Date.now() > end) throw new Error('not in time: ' + find)
      await new Promise((r) => setTimeout(r, 50))
    }
  }
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
  const byText = (selector, text, root = document) => [...root.querySelectorAll(selector)].find((e) => e.textContent.trim() === text)
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))
  const chain = () => document.querySelector('.history-chain')?.textContent ?? ''
  const box = (el) => {
    const r = el.getBoundingClientRect()
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }
  }
  const inside = (a, b) => a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5 && a.left >= b.left - 0.5 && a.right <= b.right + 0.5
  /** Runs the click, then counts frames for a second; answers the draws by frame. */
  const step = async (click, done, firstFrame) => {
    rec.draws = []
    rec.wholeReads = 0
    rec.frame = 0
    rec.on = true
    let seen = null
    const tick = () => {
      rec.frame++
      if (rec.frame === 1 && firstFrame) seen = firstFrame()
      if (rec.on) requestAnimationFrame(tick)
    }
    requestAnimationFrame(tick)
    click()
    await until(done, 40000)
    await sleep(1000)
    rec.on = false
    const byFrame = {}
    for (const [frame, canvas, op] of rec.draws) (byFrame[canvas] ??= {})[frame] = [...((byFrame[canvas] ?? {})[frame] ?? []), op]
    return { frames: byFrame, wholeReads: rec.wholeReads, first: seen }
  }
  const canvasPixel = (selector, x, y) => Array.from(document.querySelector(selector).getContext('2d').getImageData(x, y, 1, 1).data)
  const pointer = (canvas, type, x, y, button, buttons) => {
    const r = canvas.getBoundingClientRect()
    const clientX = r.left + (x * r.width) / canvas.width
    const clientY = r.top + (y * r.height) / canvas.height
    canvas.dispatchEvent(new PointerEvent(type, { bubbles: true, button, buttons, clientX, clientY, pointerId: 1 }))
  }
  const report = async (data) => {
    const bridge = window.__TAVRIN_BRIDGE__
    await bridge.invoke('probe_report', data)
  }
  const waitFor = async (name) => {
    const bridge = window.__TAVRIN_BRIDGE__
    const end = Date.now() + 60000
    while (!(await bridge.invoke('plugin:fs|exists', { path: ${JSON.stringify(go)} + '-' + name }))) {
      if (Date.now() > end) throw new Error('no go for ' + name)
      await sleep(100)
    }
  }
  window.addEventListener('load', async () => {
    try {
      await until(() => window.PAGE_LOADED)
      ;(await until(() => byText('button', '连接设备'))).click()
      const dialog = (await until(() => document.querySelector('input[placeholder="请输入 IP 地址"]'))).closest('.el-dialog')
      const fill = (input, value) => {
        input.value = value
        input.dispatchEvent(new Event('input'))
      }
      fill(dialog.querySelector('input[placeholder="请输入 IP 地址"]'), ${JSON.stringify(ip)})
      byText('button', '连接', dialog).click()
      await until(() => [...document.querySelectorAll('.device-list .el-tag')].find((t) => t.textContent.trim() === '在线'))

      byText('.el-menu-item', '图色').click()
      await until(() => document.querySelector('.main-canvas'))
      await window.cv
      byText('button', '截图').click()
      await until(() => chain() === '截图')
      // The picture is read while the page is idle.
      await sleep(1500)
      const out = { size: [innerWidth, innerHeight] }
      out.grey = await step(() => byText('button', '灰度').click(), () => chain() === '截图 → 灰度')
      out.greyPixel = canvasPixel('.main-canvas', 400, 400)
      await sleep(1500)
      out.back = await step(() => document.querySelector('button[aria-label="上一张"]').click(), () => document.querySelector('button[aria-label="下一张"]:not(.is-disabled)'))
      out.backPixel = canvasPixel('.main-canvas', 400, 400)
      await sleep(1500)
      out.threshold = await step(() => byText('button', '二值化').click(), () => chain() === '截图 → 二值化')
      await sleep(1500)
      // A colour from the picture, then the colour search with it.
      const main = document.querySelector('.main-canvas')
      pointer(main, 'pointerdown', 400, 400, 2, 2)
      pointer(main, 'pointerup', 400, 400, 2, 0)
      ;(await until(() => byText('.alert-menu tr', '添加颜色'))).click()
      byText('.search-tabs .el-tabs__item', '找色').click()
      await frames()
      const pane = () => [...document.querySelectorAll('.search-tabs .el-tab-pane')].find((p) => p.style.display !== 'none')
      out.colour = await step(() => byText('button', '测试', pane()).click(), () => document.querySelector('.color-result'))
      await sleep(1500)
      // A crop dragged with the left button: the release cuts.
      byText('button', '剪裁').click()
      await sleep(300)
      pointer(main, 'pointerdown', 100, 200, 0, 1)
      pointer(main, 'pointermove', 300, 500, -1, 1)
      out.crop = await step(() => pointer(main, 'pointerup', 500, 700, 0, 0), () => chain().endsWith('剪裁'))
      out.cropSize = [main.width, main.height]
      await frames()
      await report({ page: 'image', ...out })
      await waitFor('image')

      byText('.el-menu-item', '节点').click()
      await until(() => document.querySelector('.node-canvas'))
      byText('button', '截图').click()
      await until(() => document.querySelector('.el-tree-node[data-key="0-1"]'))
      await sleep(1500)
      const picks = []
      const canvas = document.querySelector('.node-canvas')
      for (const [x, y] of [[610, 1150], [90, 60], [360, 700]]) {
        const code = document.querySelector('.code-text textarea').value
        const result = await step(
          () => canvas.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: canvas.getBoundingClientRect().left + (x * canvas.getBoundingClientRect().width) / canvas.width, clientY: canvas.getBoundingClientRect().top + (y * canvas.getBoundingClientRect().height) / canvas.height })),
          () => document.querySelector('.code-text textarea').value !== code && document.querySelector('.el-tree-node.is-current'),
          () => {
            const row = document.querySelector('.el-tree-node.is-current')
            return {
              current: row ? inside(box(row), box(document.querySelector('.tree-body .el-tree'))) : 'none',
              snippet: document.querySelector('.code-text textarea').value.includes('findView'),
              rows: document.querySelectorAll('.props-card .el-table__body tr').length,
            }
          },
        )
        picks.push(result)
        await sleep(800)
      }
      const row = [...document.querySelectorAll('.el-tree-node')][1]
      const key = row.dataset.key
      const rowClick = await step(() => row.querySelector('.el-tree-node__content').click(), () => document.querySelector('.el-tree-node.is-current')?.dataset.key === key)
      await report({ page: 'node', picks, rowClick })
    } catch (e) {
      await report({ error: String(e && e.stack || e) })
    }
  })
`

function windowOf(pid: number): string {
  const ids = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8', timeout: 20_000 })
    .trim()
    .split('\n')
  return ids[ids.length - 1]
}

function screenshot(window: string, name: string) {
  mkdirSync(SHOTS, { recursive: true })
  const file = join(SHOTS, name)
  execFileSync('import', ['-window', window, file])
  expect(statSync(file).size).toBeGreaterThan(10_000)
}

/** The frames of a step in which one canvas was drawn on, with the calls of each. */
type Step = { frames: Record<string, Record<string, string[]>>; wholeReads: number; first: unknown }
const framesOf = (step: Step, canvas: string) => Object.values(step.frames[canvas] ?? {})

describe('one repaint per click in the real window', () => {
  it('image steps and node picks draw their canvas in one frame, and an edit reads no whole picture', async () => {
    const picture = {
      ...SCREEN,
      background: [240, 240, 240],
      noise: true,
      blocks: [
        { x: 40, y: 200, w: 640, h: 300, rgb: [30, 120, 200] },
        { x: 300, y: 350, w: 200, h: 100, rgb: [200, 40, 40] },
      ],
    }
    sim = await PhoneSim.start({
      address: '127.0.0.141',
      port: 19010,
      behaviours: [
        [
          'phone',
          phoneOptions({
            device_info: { screenWidth: SCREEN.width, screenHeight: SCREEN.height },
            screenshot: { picture, pictureFile: undefined as unknown as string },
            node_tree: { generate: { shape: 'wide', nodes: 400, branching: 6, ...{ screenWidth: SCREEN.width, screenHeight: SCREEN.height } }, nodesFile: undefined as unknown as string },
          }),
        ],
      ],
    })
    const go = join(mkdtempSync(join(tmpdir(), 'tavrin-repaint-')), 'go')
    probe = startProbe(script(sim.address, go))
    const { data: image } = (await probe.next('report', 120_000)) as unknown as { data: Record<string, unknown> }
    expect(image.error).toBeUndefined()
    const window = windowOf(probe.process.pid!)
    screenshot(window, 'repaint-image-1280x720.png')
    writeFileSync(`${go}-image`, '')

    const grey = image.grey as Step
    expect(framesOf(grey, 'main-canvas')).toEqual([['putImageData']])
    // The screenshot's pixels were read while idle: the edit reads none of them again.
    expect(grey.wholeReads).toBe(0)
    expect(image.greyPixel).toEqual([expect.any(Number), expect.any(Number), expect.any(Number), 255])
    const [r, g, b] = image.greyPixel as number[]
    expect(r === g && g === b).toBe(true)
    expect(framesOf(image.back as Step, 'main-canvas')).toEqual([['drawImage']])
    const [br, bg, bb] = image.backPixel as number[]
    expect(br === bg && bg === bb).toBe(false)
    expect(framesOf(image.threshold as Step, 'main-canvas')).toEqual([['putImageData']])
    expect((image.threshold as Step).wholeReads).toBe(0)
    expect(framesOf(image.colour as Step, 'main-canvas')).toEqual([['drawImage', 'fillRect']])
    expect((image.colour as Step).wholeReads).toBe(0)
    expect(framesOf(image.crop as Step, 'main-canvas')).toEqual([['putImageData', 'drawImage']])
    // The drag from (100, 200) to (500, 700), give or take the pointer's rounding to canvas pixels.
    const [cw, ch] = image.cropSize as number[]
    expect([Math.abs(cw - 400) <= 1, Math.abs(ch - 500) <= 1]).toEqual([true, true])

    const { data: node } = (await probe.next('report', 120_000)) as unknown as { data: Record<string, unknown> }
    expect(node.error).toBeUndefined()
    screenshot(window, 'repaint-node-1280x720.png')
    for (const pick of node.picks as Step[]) {
      expect(framesOf(pick, 'node-canvas')).toEqual([['drawImage', 'strokeRect']])
      // The first frame after the click shows the highlighted row in view, the node's rows and its snippet.
      expect(pick.first).toEqual({ current: true, snippet: true, rows: 18 })
    }
    expect(framesOf(node.rowClick as Step, 'node-canvas')).toEqual([['drawImage', 'strokeRect']])

    probe.process.kill('SIGTERM')
    await probe.exit
  }, 300_000)
})
