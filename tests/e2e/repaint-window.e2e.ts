import { mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { PhoneSim } from './support/phone-sim'
import { probeFixture } from './support/probeFixture'
import { startWmDisplay, type WmDisplay } from './support/wmDisplay'
import { phoneOptions } from './sdk-phone'

// Each step on the image page and each node pick in the real window under a window
// manager, on the phone's 720 × 1280 screenshot: everything a click draws on the main
// canvas lands in one animation frame and nothing draws it again after; an edit finds
// the picture's pixels read while the page was idle; a node pick shows its highlighted
// row in view, its rows and its snippet in the first frame after the click. The same
// again for a pick and a step at 900 × 600. Screenshots of the window go to
// build/screenshots/.

const SHOTS = fileURLToPath(new URL('../../build/screenshots/', import.meta.url))
const SCREEN = { width: 720, height: 1280 }

let wm: WmDisplay
let sim: PhoneSim

beforeAll(async () => {
  wm = await startWmDisplay()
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
          node_tree: {
            generate: { shape: 'wide', nodes: 400, branching: 6, screenWidth: SCREEN.width, screenHeight: SCREEN.height },
            nodesFile: undefined as unknown as string,
          },
        }),
      ],
    ],
  })
})
afterAll(async () => {
  await sim?.stop()
  await wm?.stop()
})
// Registered last, so that it ends the probe before the display goes.
const probe = probeFixture(afterAll)

// The page records, from each click on, every drawing call on the canvases in the page
// and in which animation frame it came, and the frames whose rendering showed a change of
// the page apart from the log panel's new lines (the document, a canvas, a running
// transition); the test reads the record per step.
// After a report the page waits for the test's go file (written once the screenshot is
// taken) where the next step would change what the screenshot shows.
const script = (ip: string, go: string) => `
  const DRAWS = ['drawImage', 'putImageData', 'fillRect', 'strokeRect', 'clearRect', 'fill', 'stroke']
  const rec = { on: false, frame: 0, draws: [], wholeReads: 0, ends: [], changed: {} }
  // A change belongs to the first frame whose rendering had not ended when it was made;
  // each is named by the part of the page it is in.
  const PARTS = ['.log-panel', '.code-text', '.button-column', '.tree-body', '.props-card', '.right-column', '.picture-area', '.picture-body', '.el-popper']
  const partOf = (node) => {
    const el = node && (node.nodeType === 1 ? node : node.parentElement)
    return (el && PARTS.find((p) => el.closest(p))) || (el ? el.tagName.toLowerCase() + '.' + String(el.className).split(' ')[0] : '?')
  }
  const changedNow = (part, frame) => {
    const now = performance.now()
    const f = frame ?? rec.ends.filter((t) => t < now).length + 1
    ;(rec.changed[f] ??= new Set()).add(part)
  }
  new MutationObserver((list) => rec.on && list.forEach((m) => changedNow(partOf(m.target)))).observe(document.documentElement, {
    subtree: true, childList: true, attributes: true, characterData: true,
  })
  for (const name of [...DRAWS, 'getImageData']) {
    const proto = CanvasRenderingContext2D.prototype
    const orig = proto[name]
    proto[name] = function (...args) {
      const canvas = this.canvas
      if (rec.on && name === 'getImageData') {
        // A read of a whole canvas, on the page or off it.
        if (args[2] === canvas.width && args[3] === canvas.height) rec.wholeReads++
      } else if (rec.on && canvas.isConnected) {
        rec.draws.push([rec.frame, canvas.className.split(' ')[0], name])
        changedNow(canvas.className.split(' ')[0])
      }
      return orig.apply(this, args)
    }
  }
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
    rec.ends = []
    rec.changed = {}
    // A toast or a transition of an earlier action (a tab just chosen) is no change of this one.
    await until(() => !document.querySelector('.el-message') && !document.getAnimations().some((a) => a.playState === 'running'), 10000)
    rec.on = true
    let seen = null
    const tick = () => {
      rec.frame++
      if (rec.frame === 1 && firstFrame) seen = firstFrame()
      for (const a of document.getAnimations()) if (a.playState === 'running') changedNow('animation ' + partOf(a.effect?.target), rec.frame)
      // A task posted from the frame's callbacks runs once its rendering is done.
      const ended = new MessageChannel()
      ended.port1.onmessage = () => rec.ends.push(performance.now())
      ended.port2.postMessage(0)
      if (rec.on) requestAnimationFrame(tick)
    }
    requestAnimationFrame(tick)
    click()
    await until(done, 40000)
    await sleep(1000)
    rec.on = false
    const byFrame = {}
    for (const [frame, canvas, op] of rec.draws) (byFrame[canvas] ??= {})[frame] = [...((byFrame[canvas] ?? {})[frame] ?? []), op]
    return { frames: byFrame, wholeReads: rec.wholeReads, first: seen, changedFrames: Object.keys(rec.changed).filter((f) => [...rec.changed[f]].some((p) => !p.includes('.log-panel'))).map(Number).sort((a, b) => a - b), changes: Object.fromEntries(Object.entries(rec.changed).map(([f, parts]) => [f, [...parts]])) }
  }
  const canvasPixel = (selector, x, y) => Array.from(document.querySelector(selector).getContext('2d').getImageData(x, y, 1, 1).data)
  const pointer = (canvas, type, x, y, button, buttons) => {
    const r = canvas.getBoundingClientRect()
    const clientX = r.left + (x * r.width) / canvas.width
    const clientY = r.top + (y * r.height) / canvas.height
    canvas.dispatchEvent(new PointerEvent(type, { bubbles: true, button, buttons, clientX, clientY, pointerId: 1 }))
  }
  // One pick on the node canvas at picture point (x, y): done when the snippet changed.
  const pick = (x, y) => {
    const canvas = document.querySelector('.node-canvas')
    const code = document.querySelector('.node-tool .code-text textarea').value
    return step(
      () => {
        const r = canvas.getBoundingClientRect()
        canvas.dispatchEvent(new MouseEvent('click', { bubbles: true, clientX: r.left + (x * r.width) / canvas.width, clientY: r.top + (y * r.height) / canvas.height }))
      },
      () => document.querySelector('.node-tool .code-text textarea').value !== code && document.querySelector('.el-tree-node.is-current'),
      () => {
        const row = document.querySelector('.el-tree-node.is-current')
        return {
          current: row ? inside(box(row), box(document.querySelector('.tree-body .el-tree'))) : 'none',
          snippet: document.querySelector('.node-tool .code-text textarea').value.includes('findView'),
          rows: document.querySelectorAll('.props-card tbody tr').length,
        }
      },
    )
  }
  const stepButton = (label) => document.querySelector('button[aria-label="' + label + '"]')
  onPage('load', async () => {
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

    byText('.el-menu-item', '节点').click()
    await until(() => document.querySelector('.node-canvas'))
    // The image page stays in the document, hidden: the node page's own button.
    byText('.node-tool button', '截图').click()
    await until(() => document.querySelector('.el-tree-node[data-key="0-1"]'))
    await sleep(1500)
    const picks = []
    for (const [x, y] of [[610, 1150], [90, 60], [360, 700]]) {
      picks.push(await pick(x, y))
      await sleep(800)
    }
    // A row in view, not the current one.
    const tree = box(document.querySelector('.tree-body .el-tree'))
    const row = [...document.querySelectorAll('.el-tree-node:not(.is-current)')].find((r) => inside(box(r), tree))
    const key = row.dataset.key
    const rowClick = await step(() => row.querySelector('.el-tree-node__content').click(), () => document.querySelector('.el-tree-node.is-current')?.dataset.key === key)
    await report({ page: 'node', picks, rowClick })

    // The test makes the window smaller.
    await until(() => innerWidth === 900 && innerHeight === 600)
    await frames()
    await sleep(800)
    const smallPick = await pick(200, 900)
    await report({ page: 'small node', size: [innerWidth, innerHeight], pick: smallPick })
    await until(() => window.__TAVRIN_BRIDGE__.invoke('plugin:fs|exists', { path: ${JSON.stringify(go)} }), 60000, 'the go file')
    byText('.el-menu-item', '图色').click()
    await until(() => stepButton('上一张')?.offsetParent)
    await sleep(800)
    const smallStep = await step(() => stepButton('上一张').click(), () => !stepButton('下一张').disabled)
    await report({ page: 'small image', step: smallStep })
  })
`

/** The frames of a step in which one canvas was drawn on, with the calls of each. */
type Step = {
  frames: Record<string, Record<string, string[]>>
  wholeReads: number
  first: unknown
  changedFrames: number[]
  changes: Record<string, string[]>
}
const framesOf = (step: Step, canvas: string) => Object.values(step.frames[canvas] ?? {})

describe('one repaint per click in the real window', () => {
  it('image steps and node picks draw their canvas in one frame, and an edit reads no whole picture', async () => {
    const go = join(mkdtempSync(join(tmpdir(), 'tavrin-repaint-')), 'go')
    probe.start(script(sim.address, go), { env: wm.env })
    const image = await probe.report(120_000)
    const window = await probe.window()
    window.screenshot(`${SHOTS}repaint-image-1280x720.png`)

    // Each step's whole change, the code box, the buttons and its log line included, is painted in one frame.
    for (const name of ['grey', 'back', 'threshold', 'colour', 'crop'])
      expect((image[name] as Step).changedFrames, `${name}: ${JSON.stringify((image[name] as Step).changes)}`).toHaveLength(1)
    const grey = image.grey as Step
    expect(framesOf(grey, 'main-canvas')).toEqual([['putImageData']])
    // The screenshot's pixels were read while idle: the edit reads none of them again.
    expect(grey.wholeReads).toBe(0)
    const [r, g, b, a] = image.greyPixel as number[]
    expect([r === g && g === b, a]).toEqual([true, 255])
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

    const node = await probe.report(120_000)
    window.screenshot(`${SHOTS}repaint-node-1280x720.png`)
    for (const pick of node.picks as Step[]) {
      expect(framesOf(pick, 'node-canvas')).toEqual([['drawImage', 'strokeRect']])
      // The first frame after the click shows the highlighted row in view, the node's rows and its snippet.
      expect(pick.first).toEqual({ current: true, snippet: true, rows: 18 })
      // The tree, the rows, the snippet, the picture and the log lines change in at most two frames.
      expect(pick.changedFrames.length, JSON.stringify(pick.changes)).toBeLessThanOrEqual(2)
    }
    expect(framesOf(node.rowClick as Step, 'node-canvas')).toEqual([['drawImage', 'strokeRect']])
    expect((node.rowClick as Step).changedFrames.length).toBeLessThanOrEqual(2)

    window.resize(900, 600)
    const smallNode = await probe.report(120_000)
    window.screenshot(`${SHOTS}repaint-node-900x600.png`)
    writeFileSync(go, '')
    expect(smallNode.size).toEqual([900, 600])
    expect(framesOf(smallNode.pick as Step, 'node-canvas')).toEqual([['drawImage', 'strokeRect']])
    expect((smallNode.pick as Step).first).toEqual({ current: true, snippet: true, rows: 18 })
    expect((smallNode.pick as Step).changedFrames.length).toBeLessThanOrEqual(2)
    const smallImage = await probe.report(120_000)
    window.screenshot(`${SHOTS}repaint-image-900x600.png`)
    expect(framesOf(smallImage.step as Step, 'main-canvas')).toEqual([['drawImage']])
    expect((smallImage.step as Step).changedFrames).toHaveLength(1)

    expect(await probe.stop()).toBe(0)
  }, 300_000)
})
