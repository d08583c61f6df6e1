import { execFileSync } from 'node:child_process'
import { mkdirSync, statSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { afterEach, describe, expect, it } from 'vitest'
import { IMAGE_AREAS, IMAGE_CHECKS, IMAGE_TAB_CHECKS } from './support/imagePageView'
import { onScreenSource } from './support/onScreen'
import { startProbe, type Probe } from './support/probe'

// The image tool in the real WebKitGTK window: a colour-tagged PNG loaded through the
// host's fs service reads its own colours, grey runs once OpenCV is ready, and every
// element shows at the window's 1280 × 720 and, resized, at 900 × 600. A screenshot
// of each size is kept in build/screenshots/.

const PICTURE = fileURLToPath(new URL('../fixtures/image/picture-gama.png', import.meta.url))
const SHOTS = fileURLToPath(new URL('../../build/screenshots/', import.meta.url))

let probe: Probe | undefined

afterEach(() => {
  if (probe && probe.process.exitCode === null) probe.process.kill('SIGKILL')
  probe = undefined
})

const script = (picture: string) => `
  ${onScreenSource}
  const checks = ${JSON.stringify(IMAGE_CHECKS)}
  const tabChecks = ${JSON.stringify(IMAGE_TAB_CHECKS)}
  const areas = ${JSON.stringify(IMAGE_AREAS)}
  const until = async (check, ms) => {
    const end = Date.now() + ms
    while (!check()) {
      if (Date.now() > end) return false
      await new Promise((r) => setTimeout(r, 50))
    }
    return true
  }
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))
  const byText = (selector, text) => [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text)
  const chain = () => document.querySelector('.history-chain')?.textContent ?? ''
  const pixel = () => {
    const c = document.querySelector('.main-canvas')
    return Array.from(c.getContext('2d').getImageData(5, 5, 1, 1).data)
  }
  // Each tab in turn, its elements and those of the whole page; the first tab chosen again.
  const problems = async (scroll) => {
    const found = []
    for (const [tab, own] of tabChecks) {
      byText('.search-tabs .el-tabs__item', tab).click()
      await frames()
      found.push(...viewProblems([...checks, ...own].map((c) => ({ ...c, scroll }))))
    }
    byText('.search-tabs .el-tabs__item', '找图').click()
    await frames()
    return found
  }
  window.addEventListener('DOMContentLoaded', async () => {
    const out = {}
    await until(() => window.PAGE_LOADED, 20000)
    byText('.el-menu-item', '图色').click()
    out.page = await until(() => document.querySelector('.main-canvas'), 10000)
    // The open dialog answers with the fixture; everything else goes to the host.
    const bridge = window.__TAVRIN_BRIDGE__
    const invoke = bridge.invoke.bind(bridge)
    bridge.invoke = (cmd, args, options) =>
      cmd === 'plugin:dialog|open' ? Promise.resolve(${JSON.stringify(picture)}) : invoke(cmd, args, options)
    byText('button', '载入').click()
    out.loaded = await until(() => chain() === '导入图片', 10000)
    out.loadedPixel = out.loaded ? pixel() : null
    byText('button', '灰度').click()
    out.grey = await until(() => chain() === '导入图片 → 灰度', 40000)
    out.greyPixel = out.grey ? pixel() : null
    out.size = [innerWidth, innerHeight]
    out.problems = await problems(false)
    await frames()
    await invoke('probe_report', out)
    // The test resizes the window.
    await until(() => innerWidth === 900 && innerHeight === 600, 20000)
    await frames()
    const small = { size: [innerWidth, innerHeight], overlaps: overlaps(areas) }
    small.problems = await problems(true)
    small.pageScrolls = document.querySelector('.tool-page').scrollHeight > document.querySelector('.tool-page').clientHeight
    // Back to the top of each area for the screenshot.
    for (const area of document.querySelectorAll('.right-column, .button-column')) area.scrollTop = 0
    await frames()
    await invoke('probe_report', small)
  })
`

/** The probe's window, found by its process. */
function windowOf(pid: number): string {
  const ids = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(pid)], { timeout: 20_000 })
    .toString()
    .trim()
    .split('\n')
  return ids[ids.length - 1]
}

function screenshot(window: string, name: string) {
  mkdirSync(SHOTS, { recursive: true })
  const file = SHOTS + name
  execFileSync('import', ['-window', window, file])
  expect(statSync(file).size).toBeGreaterThan(10_000)
}

describe('image tool in the real window', () => {
  it('loads a tagged PNG, greys it, and shows every element at 1280 × 720 and at 900 × 600', async () => {
    probe = startProbe(script(PICTURE))
    const { data } = (await probe.next('report', 90_000)) as unknown as { data: Record<string, unknown> }
    expect(data).toEqual({
      page: true,
      loaded: true,
      loadedPixel: [128, 64, 200, 255],
      grey: true,
      greyPixel: [99, 99, 99, 255],
      size: [1280, 720],
      problems: [],
    })
    const window = windowOf(probe.process.pid!)
    screenshot(window, 'image-1280x720.png')

    execFileSync('xdotool', ['windowsize', window, '900', '600'])
    const { data: small } = (await probe.next('report', 60_000)) as unknown as { data: Record<string, unknown> }
    expect(small).toEqual({ size: [900, 600], overlaps: [], problems: [], pageScrolls: false })
    screenshot(window, 'image-900x600.png')

    probe.process.kill('SIGTERM')
    expect((await probe.exit).code).toBe(0)
  })
})
