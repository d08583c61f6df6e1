import { execFileSync } from 'node:child_process'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { probeFixture } from './support/probeFixture'
import { until } from './support/until'
import { startWmDisplay, type WmDisplay, type XWindow } from './support/wmDisplay'

// The title bar of the real window under a window manager, on a display of its own:
// a window manager takes the pointer while it moves a window, so what reaches the page
// depends on when the host hands the move over.

interface BarState {
  width: number
  height: number
  /** The bar's empty middle: left, top, width, height in page pixels. */
  spacer: [number, number, number, number]
  /** Buttons by tooltip: centre x, centre y. */
  buttons: Record<string, [number, number]>
  /** Texts of the tooltips on screen. */
  tips: string[]
}

const reportBar = `
  onPage('DOMContentLoaded', async () => {
    await until(() => window.PAGE_LOADED && document.querySelector('.title-bar .spacer') && document.querySelector('.version-line')?.textContent === 'v0.1.1', 50000, 'the title bar and the version')
    let last = ''
    const reportBar = () => {
      const s = document.querySelector('.title-bar .spacer').getBoundingClientRect()
      const buttons = {}
      for (const b of document.querySelectorAll('.title-bar [role="button"]')) {
        const r = b.getBoundingClientRect()
        buttons[b.getAttribute('aria-label')] = [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]
      }
      const tips = [...document.querySelectorAll('.el-popper')]
        .filter((e) => {
          const r = e.getBoundingClientRect()
          return getComputedStyle(e).display !== 'none' && r.width > 0 && r.right > 0 && r.left < innerWidth && r.bottom > 0 && r.top < innerHeight
        })
        .map((e) => e.textContent.trim())
      const state = { width: innerWidth, height: innerHeight, spacer: [s.left, s.top, s.width, s.height].map(Math.round), buttons, tips }
      const text = JSON.stringify(state)
      if (text !== last) {
        last = text
        report(state)
      }
    }
    setInterval(reportBar, 50)
  })
`

let wm: WmDisplay
let window: XWindow

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms))
const x = (...args: string[]) => execFileSync('xdotool', args, { env: wm.env }).toString()
const geometry = () => window.geometry()

let latest: BarState | undefined
/** Waits for the page's report that passes `ok`. */
async function barState(ok: (s: BarState) => boolean, ms = 20_000): Promise<BarState> {
  const end = Date.now() + ms
  if (latest && ok(latest)) return latest
  for (;;) {
    const left = end - Date.now()
    if (left <= 0) throw new Error(`no such bar state; last: ${JSON.stringify(latest)}`)
    latest = await probe.report<BarState>(left)
    if (ok(latest)) return latest
  }
}

/** The screen point of a point in the page. */
const onScreen = (px: number, py: number) => {
  const g = geometry()
  return [String(Math.round(g.x + px)), String(Math.round(g.y + py))]
}
const barMiddle = (s: BarState) => onScreen(s.spacer[0] + s.spacer[2] / 2, s.spacer[1] + s.spacer[3] / 2)

beforeAll(async () => {
  wm = await startWmDisplay()
  probe.start(reportBar, { env: wm.env })
  await barState((s) => s.width === 1280 && s.height === 720, 60_000)
  window = await probe.window(20_000)
}, 90_000)

afterAll(async () => {
  await wm?.stop()
})
// Registered last, so that it ends the probe before the display goes.
const probe = probeFixture(afterAll)

describe('the title bar in the real window under a window manager', () => {
  it('a double click on the bar maximises the window, another restores it', async () => {
    const bar = await barState((s) => s.width === 1280)
    x('mousemove', '--sync', ...barMiddle(bar))
    x('click', '--repeat', '2', '--delay', '80', '1')
    await barState((s) => s.width === 1600 && s.height === 1000)
    expect(geometry()).toMatchObject({ x: 0, y: 0, width: 1600, height: 1000 })

    const maximised = await barState((s) => s.width === 1600)
    x('mousemove', '--sync', ...barMiddle(maximised))
    x('click', '--repeat', '2', '--delay', '80', '1')
    await barState((s) => s.width === 1280 && s.height === 720)
    expect(geometry()).toMatchObject({ width: 1280, height: 720 })
  })

  it('a press and a drag on the bar moves the window with the pointer', async () => {
    const bar = await barState((s) => s.width === 1280)
    const before = geometry()
    const [sx, sy] = barMiddle(bar).map(Number)
    x('mousemove', '--sync', String(sx), String(sy))
    x('mousedown', '1')
    // The pointer goes on moving in steps until the window follows, then to its end point.
    let moved = 0
    for (let step = 1; step <= 200 && moved < 3; step++) {
      x('mousemove', '--sync', String(sx + Math.min(step, 40) * 3), String(sy + Math.min(step, 40) * 2))
      if (geometry().x !== before.x) moved++
      await wait(30)
    }
    x('mousemove', '--sync', String(sx + 120), String(sy + 80))
    await until('the moved window', geometry, (g) => g.x === before.x + 120 && g.y === before.y + 80, 10_000)
    x('mouseup', '1')
    expect(geometry()).toMatchObject({ width: 1280, height: 720 })
  })

  it.each(['收起侧边栏', '展开侧边栏'])('the tooltip of %s leaves the screen once its button moves away', async (label) => {
    const sideBarTip = (s: BarState) => s.tips.some((t) => t.includes('侧边栏'))
    // From a resting place in the page, with no tooltip shown.
    // The side bar's own transition may still move the bar, which closes a tooltip as it
    // opens; a person would then point at the button again, and so does the test.
    const end = Date.now() + 30_000
    for (;;) {
      x('mousemove', '--sync', ...onScreen(640, 400))
      const bar = await barState((s) => s.width === 1280 && label in s.buttons && s.tips.length === 0)
      x('mousemove', '--sync', ...onScreen(...bar.buttons[label]))
      try {
        await barState((s) => s.tips.includes(label), 3_000)
        break
      } catch (error) {
        if (Date.now() > end) throw error
      }
    }
    x('click', '1')
    // The button now reads the other way and sits elsewhere; neither text may stay on screen.
    await barState((s) => !(label in s.buttons) && !sideBarTip(s))
  })
})
