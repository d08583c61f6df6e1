import { fileURLToPath } from 'node:url'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { IMAGE_AREAS, IMAGE_CHECKS, IMAGE_FIT, IMAGE_TAB_CHECKS, IMAGE_TIPS } from './support/imagePageView'
import { boxesSource } from './support/boxes'
import { probeFixture } from './support/probeFixture'
import { startWmDisplay, type WmDisplay } from './support/wmDisplay'

// The image tool in the real WebKitGTK window under a window manager: a colour-tagged
// PNG loaded through the host's fs service reads its own colours, grey runs once
// OpenCV is ready, and at the window's 1280 × 720 and, resized, at 900 × 600 every
// element shows without scrolling any area, and the step buttons' tooltips, pointed
// at with the real pointer, lie over no control. Screenshots of each size (and of a
// tooltip) are kept in build/screenshots/.

const PICTURE = fileURLToPath(new URL('../fixtures/image/picture-gama.png', import.meta.url))
const SHOTS = fileURLToPath(new URL('../../build/screenshots/', import.meta.url))
const SIZES = [
  [1280, 720],
  [900, 600],
] as const

let wm: WmDisplay
const probe = probeFixture()

beforeAll(async () => {
  wm = await startWmDisplay()
})
afterAll(async () => {
  await wm?.stop()
})

const script = (picture: string) => `
  ${boxesSource}
  const checks = ${JSON.stringify(IMAGE_CHECKS)}
  const tabChecks = ${JSON.stringify(IMAGE_TAB_CHECKS)}
  const areas = ${JSON.stringify(IMAGE_AREAS)}
  const fit = ${JSON.stringify(IMAGE_FIT)}
  const tips = ${JSON.stringify(IMAGE_TIPS)}
  const sizes = ${JSON.stringify(SIZES)}
  // As until, and a step that does not come says where the chain stood.
  const step = (check, ms) =>
    until(check, ms).catch((e) => {
      throw new Error(e.message + '; chain "' + chain() + '"')
    })
  const chain = () => document.querySelector('.history-chain')?.textContent ?? ''
  const steps = () => chain().split(' → ').length
  const pixel = () => {
    const c = document.querySelector('.main-canvas')
    return Array.from(c.getContext('2d').getImageData(5, 5, 1, 1).data)
  }
  const shownTip = (text) =>
    [...document.querySelectorAll('.el-popper')].find((e) => e.textContent.trim() === text && getComputedStyle(e).display !== 'none' && e.getBoundingClientRect().width > 0)
  // Each tab in turn, its elements and those of the whole page, none scrolled to; the first tab chosen again.
  const problems = async () => {
    const found = []
    for (const [tab, own] of tabChecks) {
      byText('.search-tabs .el-tabs__item', tab).click()
      await frames()
      found.push(...viewProblems([...checks, ...own]))
    }
    byText('.search-tabs .el-tabs__item', '找图').click()
    await frames()
    return found
  }
  onPage('DOMContentLoaded', async () => {
    const out = {}
    await until(() => window.PAGE_LOADED, 20000)
    byText('.el-menu-item', '图色').click()
    out.page = !!(await until(() => document.querySelector('.main-canvas'), 10000))
    // The open dialog answers with the fixture; everything else goes to the host.
    const bridge = window.__TAVRIN_BRIDGE__
    const invoke = bridge.invoke.bind(bridge)
    bridge.invoke = (cmd, args, options) =>
      cmd === 'plugin:dialog|open' ? Promise.resolve(${JSON.stringify(picture)}) : invoke(cmd, args, options)
    byText('button', '载入').click()
    out.loaded = await step(() => chain() === '导入图片', 10000)
    out.loadedPixel = pixel()
    byText('button', '灰度').click()
    out.grey = await step(() => chain() === '导入图片 → 灰度', 40000)
    out.greyPixel = pixel()
    await report(out)
    // Three colours by the context menu, a chain long enough to press on the word
    // "结果", and one step back so that both step buttons take the pointer.
    const canvas = document.querySelector('.main-canvas')
    for (let i = 0; i < 3; i++) {
      const r = canvas.getBoundingClientRect()
      const at = { clientX: r.left + 3 + i, clientY: r.top + 3, button: 2, pointerId: 1, bubbles: true }
      canvas.dispatchEvent(new PointerEvent('pointerdown', at))
      canvas.dispatchEvent(new PointerEvent('pointerup', at))
      await step(() => byText('.alert-menu td', '添加颜色'), 5000)
      byText('.alert-menu td', '添加颜色').click()
      await frames()
    }
    for (let i = 0; i < 8; i++) {
      const before = steps()
      byText('button', i % 2 ? '灰度' : '二值化').click()
      await step(() => steps() === before + 1, 40000)
    }
    document.querySelector('.button-column [aria-label="上一张"]').click()
    await step(() => !document.querySelector('.button-column [aria-label="下一张"]').disabled, 10000)

    for (const [width, height] of sizes) {
      await step(() => innerWidth === width && innerHeight === height, 30000)
      await frames()
      const page = document.querySelector('.tool-page')
      const centre = (selector) => {
        const r = document.querySelector(selector).getBoundingClientRect()
        return [r.left + r.width / 2, r.top + r.height / 2]
      }
      await report({
        size: [innerWidth, innerHeight],
        rows: document.querySelectorAll('.color-list .el-table__body tr').length,
        overlaps: overlaps(areas),
        problems: await problems(),
        fit: await fitProblems(fit),
        pageScrolls: page.scrollHeight > page.clientHeight,
        tips: Object.fromEntries(tips.map((t) => [t.tip, centre(t.button)])),
      })
      // The test points at each step button in turn, then away.
      for (const { tip, rule } of tips) {
        await step(() => shownTip(tip), 30000)
        // Until the tooltip has found its place.
        let last = ''
        for (;;) {
          await frames()
          const r = shownTip(tip)?.getBoundingClientRect()
          const now = r ? [r.left, r.top, r.width, r.height].join() : ''
          if (now === last) break
          last = now
        }
        await report({ tip, problems: await fitProblems([rule]) })
        await step(() => !shownTip(tip), 30000)
      }
    }
  })
`

describe('image tool in the real window', () => {
  it('loads a tagged PNG, greys it, and fits 1280 × 720 and 900 × 600 with bare tooltips', async () => {
    probe.start(script(PICTURE), { env: wm.env })
    const data = await probe.report(90_000)
    expect(data).toEqual({
      page: true,
      loaded: true,
      loadedPixel: [128, 64, 200, 255],
      grey: true,
      greyPixel: [99, 99, 99, 255],
    })
    const window = await probe.window()
    for (const [width, height] of SIZES) {
      if (width !== 1280) window.resize(width, height)
      const view = await probe.report(120_000)
      const { tips, ...rest } = view as { tips: Record<string, [number, number]> }
      expect(rest, `${width} × ${height}`).toEqual({ size: [width, height], rows: 3, overlaps: [], problems: [], fit: [], pageScrolls: false })
      window.screenshot(`${SHOTS}image-${width}x${height}.png`)
      for (const { tip } of IMAGE_TIPS) {
        window.pointAt(...tips[tip])
        const shown = await probe.report(40_000)
        expect(shown, `${tip} at ${width} × ${height}`).toEqual({ tip, problems: [] })
        window.screenshot(`${SHOTS}image-tip-${width}x${height}.png`)
        // Away over the log's lines, where no tooltip opens.
        window.pointAt(width / 2, height - 30)
      }
    }

    expect(await probe.stop()).toBe(0)
  }, 300_000)
})
