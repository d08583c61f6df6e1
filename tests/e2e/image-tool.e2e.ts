import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import type { Browser, Page, Route } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { ipcPath, openAppPage } from './support/appPage'
import { launchChromium } from './support/browser'
import { IMAGE_AREAS, IMAGE_CHECKS, IMAGE_FIT, IMAGE_TAB_CHECKS, IMAGE_TIPS, imagePane } from './support/imagePageView'
import { fitProblems, overlaps, viewProblems, type ViewCheck } from './support/boxes'
import { encodePng } from './support/png'
import { PhoneSim } from './support/phone-sim'
import { startTestFront, type TestFront } from './support/testfront'
import { logTexts } from './support/logRows'

// The image tool page in Chromium through the test front: files come through the
// host's dialog and fs services (the dialogs answered in the browser).

const FIXTURES = fileURLToPath(new URL('../fixtures/image/', import.meta.url))
const work = mkdtempSync(join(tmpdir(), 'tavrin-image-'))
const fixture = (name: string) => join(FIXTURES, name)

let front: TestFront
let browser: Browser
let page: Page
const dialogAnswers: Record<'open' | 'save', (string | null)[]> = { open: [], save: [] }

async function answerDialogs(p: Page) {
  for (const kind of ['open', 'save'] as const) {
    await p.context().route(front.url + ipcPath(`plugin:dialog|${kind}`), (route: Route) =>
      route.fulfill({
        status: 200,
        headers: {
          'Content-Type': 'application/json',
          'Tavrin-Response': 'ok',
          'Access-Control-Expose-Headers': 'Tavrin-Response',
        },
        body: JSON.stringify(dialogAnswers[kind].shift() ?? null),
      }),
    )
  }
}

const button = (name: string) => page.getByRole('button', { name, exact: true })
const logs = () => logTexts(page)
const until = async (check: () => Promise<boolean>, what: string, ms = 15_000) => {
  const end = Date.now() + ms
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await new Promise((r) => setTimeout(r, 50))
  }
}
const logged = (text: string) => until(async () => (await logs()).some((l) => l.includes(text)), `log "${text}"`)
const toast = (text: string) => page.locator('.el-message', { hasText: text }).first().waitFor()
const chain = () => page.locator('.history-chain').textContent()
const codeText = () => page.locator('.code-text textarea').inputValue()
const pointLine = () => page.locator('.point-line').textContent()

/** Canvas pixels and how the canvas is shown. */
const canvasState = () =>
  page.evaluate(() => {
    const c = document.querySelector('.main-canvas') as HTMLCanvasElement
    const r = c.getBoundingClientRect()
    return { width: c.width, height: c.height, rect: { left: r.left, top: r.top, width: r.width, height: r.height } }
  })
const pixel = (x: number, y: number) =>
  page.evaluate(([x, y]) => {
    const c = document.querySelector('.main-canvas') as HTMLCanvasElement
    return Array.from(c.getContext('2d')!.getImageData(x, y, 1, 1).data)
  }, [x, y] as const)

/** The client point over canvas pixel (x, y), and the pixel the page maps it back to. */
async function clientPoint(x: number, y: number) {
  const { width, height, rect } = await canvasState()
  const cx = Math.round(rect.left + (x * rect.width) / width)
  const cy = Math.round(rect.top + (y * rect.height) / height)
  const mapped = { x: Math.floor(((cx - rect.left) * width) / rect.width + 0.5), y: Math.floor(((cy - rect.top) * height) / rect.height + 0.5) }
  return { cx, cy, mapped }
}

async function rightClickAt(x: number, y: number) {
  const { cx, cy, mapped } = await clientPoint(x, y)
  expect(mapped).toEqual({ x, y })
  await page.mouse.move(cx, cy)
  await page.mouse.down({ button: 'right' })
  await page.mouse.up({ button: 'right' })
}

async function menu(item: string) {
  await page.locator('.alert-menu td', { hasText: item }).first().click()
}

async function loadPicture(path: string) {
  dialogAnswers.open.push(path)
  await button('载入').click()
}

beforeAll(async () => {
  front = await startTestFront()
  browser = await launchChromium()
  ;({ page } = await openAppPage(browser, front, { path: '/image', opencv: 'real' }))
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: front.url })
  await answerDialogs(page)
}, 120_000)

afterAll(async () => {
  await browser?.close()
  await front?.stop()
})

describe('image tool page', () => {
  it('before any picture only load, screenshot and zoom work; no device logs 未选择设备', async () => {
    for (const name of ['剪裁', '灰度', '二值化', '去背景', '反转', '上一张', '下一张'])
      expect(await button(name).isDisabled(), name).toBe(true)
    expect(await button('载入').isDisabled()).toBe(false)
    expect(await button('截图').isDisabled()).toBe(false)
    expect(await canvasState()).toMatchObject({ width: 300, height: 600 })
    await button('截图').click()
    await logged('未选择设备')
  })

  it('loads a gAMA-tagged PNG with the file own colours and copies a pixel colour', async () => {
    await loadPicture(fixture('picture-gama.png'))
    await until(async () => (await chain()) === '导入图片', 'the load step')
    const { cx, cy } = await clientPoint(5, 5)
    await page.mouse.move(cx, cy)
    expect(await pointLine()).toContain('颜色:rgb(128,64,200)')
    await rightClickAt(5, 5)
    await menu('复制颜色值')
    await until(async () => (await page.evaluate(() => navigator.clipboard.readText())) === '#8040c8', 'the clipboard')
    expect(await page.locator('.alert-menu').isVisible()).toBe(false)
  })

  it('the menu items use the right-click point, not where the held button moved to', async () => {
    const a = await clientPoint(2, 3)
    const b = await clientPoint(20, 15)
    await page.mouse.move(a.cx, a.cy)
    await page.mouse.down({ button: 'right' })
    await page.mouse.move(b.cx, b.cy, { steps: 2 })
    await page.mouse.up({ button: 'right' })
    expect(await pointLine()).toContain(`坐标:(${b.mapped.x},${b.mapped.y})`)
    await menu('复制坐标')
    const copied = `${a.mapped.x}, ${a.mapped.y}`
    await until(async () => (await page.evaluate(() => navigator.clipboard.readText())) === copied, 'the copied point')
  })

  it('grey, threshold, back and forward keep the chain, the lines and the flags', async () => {
    await button('灰度').click()
    await until(async () => (await chain()) === '导入图片 → 灰度', 'grey')
    const grey = await pixel(5, 5)
    await button('二值化').click()
    await until(async () => (await chain()) === '导入图片 → 灰度 → 二值化', 'threshold')
    expect(new Set((await pixel(5, 5)).slice(0, 3))).toEqual(new Set([(await pixel(5, 5))[0]]))
    await button('上一张').click()
    await button('上一张').click()
    expect(await pixel(5, 5)).toEqual([128, 64, 200, 255])
    expect([await button('上一张').isDisabled(), await button('下一张').isDisabled()]).toEqual([true, false])
    await button('下一张').click()
    expect(await pixel(5, 5)).toEqual(grey)
    expect(await codeText()).toBe('// 导入本地图片\nawait android.openCv.cvtColor()\nawait android.openCv.binaryThreshold()\n')
    await button('上一张').click()
  })

  it('saves the canvas as a real PNG with the same pixels', async () => {
    const out = join(work, 'saved.png')
    dialogAnswers.save.push(out)
    await rightClickAt(1, 1)
    await menu('保存图片')
    await logged('图片已保存: ' + out)
    const same = await page.evaluate(async (base64) => {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))
      const bitmap = await createImageBitmap(new Blob([bytes]), { colorSpaceConversion: 'none' })
      const c = document.createElement('canvas')
      c.width = bitmap.width
      c.height = bitmap.height
      const ctx = c.getContext('2d')!
      ctx.drawImage(bitmap, 0, 0)
      const main = document.querySelector('.main-canvas') as HTMLCanvasElement
      const a = ctx.getImageData(0, 0, c.width, c.height).data
      const b = main.getContext('2d')!.getImageData(0, 0, main.width, main.height).data
      return c.width === main.width && c.height === main.height && a.every((v, i) => v === b[i])
    }, readFileSync(out).toString('base64'))
    expect(same).toBe(true)
  })

  it('template search: found and marked, too large and flat refused', async () => {
    dialogAnswers.open.push(fixture('template.png'))
    await button('导入').click()
    await until(async () => (await page.locator('.file-name').first().textContent()) === 'template.png', 'the template name')
    await button('测试').first().click()
    await until(async () => (await codeText()).startsWith('// 找图结果: (26, 15) 相似度: 100.0%'), 'the found text')
    expect(await pixel(22, 12)).toEqual([0, 255, 0, 255])
    // A file that cannot be read as a picture leaves the template in use, and its name.
    const notPicture = join(work, 'notes.png')
    writeFileSync(notPicture, 'not a picture')
    for (const [path, line] of [
      [notPicture, '图片加载失败'],
      [join(work, 'missing.png'), '失败: '],
    ]) {
      dialogAnswers.open.push(path)
      const before = (await logs()).length
      await button('导入').click()
      await until(async () => (await logs()).slice(before).some((l) => l.includes('导入找图') && l.includes(line)), `导入找图 ${line}`)
      expect(await page.locator('.file-name').first().textContent()).toBe('template.png')
    }
    await page.locator('.zoom-switch').click()
    await page.locator('.zoom-switch').click()
    await button('测试').first().click()
    await until(async () => (await pixel(22, 12)).join() === '0,255,0,255', 'the kept template found again')
    // Switching the zoom redraws the picture, so the marks go.
    await page.locator('.zoom-switch').click()
    await page.locator('.zoom-switch').click()
    expect(await pixel(22, 12)).not.toEqual([0, 255, 0, 255])
    for (const [file, text] of [
      ['template-large.png', '找图失败: 模板图片(50x20)大于主图片(40x30)'],
      ['template-flat.png', '找图失败: 模板图片颜色单一，无法找图'],
    ]) {
      dialogAnswers.open.push(fixture(file))
      await button('导入').click()
      await until(async () => (await page.locator('.file-name').first().textContent()) === file, file)
      await button('测试').first().click()
      await toast(text)
    }
  })

  it('colour search with two colours writes the multi-point line', async () => {
    await rightClickAt(5, 5)
    await menu('添加颜色')
    await rightClickAt(25, 13)
    await menu('添加颜色')
    await page.getByRole('tab', { name: '找色' }).click()
    const field = page.locator('.el-tab-pane:visible .sim-field input')
    await field.fill('95')
    await page.locator('.el-tab-pane:visible').getByRole('button', { name: '测试' }).click()
    await page.locator('.color-result', { hasText: '匹配: (5, 5)' }).waitFor()
    expect(await codeText()).toContain('let point = await android.openCv.findMultiColors(imageId, [128,64,200], [[20,8,7,240,99]], 95)\n')
    expect(await page.locator('.color-list .el-table__row').count()).toBe(2)
  })

  it('crops with the mouse with zoom on (scaled) and off (one to one)', async () => {
    const big = join(work, 'big.png')
    writeFileSync(big, encodePng(1600, 1200, (x, y) => [x & 255, y & 255, (x >> 8) * 60 + (y >> 8) * 20, 255]))
    await loadPicture(big)
    await until(async () => (await canvasState()).width === 1600, 'the big picture')
    const shown = await canvasState()
    expect(shown.rect.width).toBeLessThan(1600)
    for (const [from, to] of [
      [
        [100, 200],
        [500, 400],
      ],
      [
        [10, 20],
        [110, 70],
      ],
    ]) {
      await button('剪裁').click()
      const a = await clientPoint(from[0], from[1])
      const b = await clientPoint(to[0], to[1])
      await page.mouse.move(a.cx, a.cy)
      await page.mouse.down()
      await page.mouse.move(b.cx, b.cy, { steps: 3 })
      await page.mouse.up()
      const w = b.mapped.x - a.mapped.x
      const h = b.mapped.y - a.mapped.y
      await until(async () => (await canvasState()).width === w, 'the crop')
      expect((await canvasState()).height).toBe(h)
      expect(await codeText()).toContain(`await android.openCv.drawImg(${a.mapped.x}, ${a.mapped.y}, ${w}, ${h})\n`)
      if (from[0] === 100) await page.locator('.zoom-switch').click()
    }
    await page.locator('.zoom-switch').click()
  })

  it('a crop drag ends at the left release while the right button is still held', async () => {
    await button('剪裁').click()
    const a = await clientPoint(10, 10)
    const b = await clientPoint(60, 40)
    await page.mouse.move(a.cx, a.cy)
    await page.mouse.down()
    await page.mouse.move(b.cx, b.cy, { steps: 3 })
    // With the right button down, the left release reaches the page as a pointer move.
    await page.mouse.down({ button: 'right' })
    await page.mouse.up()
    const w = b.mapped.x - a.mapped.x
    await until(async () => (await canvasState()).width === w, 'the crop at the left release')
    await page.mouse.up({ button: 'right' })
    expect(await codeText()).toContain(`await android.openCv.drawImg(${a.mapped.x}, ${a.mapped.y}, ${w}, ${b.mapped.y - a.mapped.y})\n`)
  })

  it('keeps the picture, chain, snippet and colours across a route change; the fields start again', async () => {
    const before = { chain: await chain(), code: await codeText(), size: await canvasState() }
    await page.locator('.el-tab-pane:visible .sim-field input').fill('77')
    await page.locator('.el-menu-item', { hasText: '连接' }).first().click()
    await until(async () => (await page.locator('.main-canvas').count()) === 0, 'leaving the page')
    await page.locator('.el-menu-item', { hasText: '图色' }).first().click()
    await page.locator('.main-canvas').waitFor()
    expect({ chain: await chain(), code: await codeText() }).toEqual({ chain: before.chain, code: before.code })
    expect((await canvasState()).width).toBe(before.size.width)
    expect(await page.locator('.color-list .el-table__row').count()).toBe(2)
    expect(await page.locator('.el-tabs__item.is-active').textContent()).toBe('找图')
    expect(await page.locator('.el-tab-pane:visible .sim-field input').inputValue()).toBe('60')
  })

  it('the dividers stop at their floors and ceilings and follow the pointer one to one', async () => {
    const drag = async (selector: string, dy: number) => {
      const box = (await page.locator(selector).boundingBox())!
      await page.mouse.move(box.x + box.width / 2, box.y + 2)
      await page.mouse.down()
      await page.mouse.move(box.x + box.width / 2, box.y + 2 + dy, { steps: 4 })
      await page.mouse.up()
    }
    const height = (selector: string) => page.locator(selector).evaluate((e) => (e as HTMLElement).offsetHeight)
    // At 720 p the rows open at the ceiling (the upper row at its least height), so the lower one is lowered first.
    await drag('.row-divider', 50)
    const lower = await height('.lower-row')
    await drag('.row-divider', -1)
    expect(await height('.lower-row')).toBe(lower + 1)
    await drag('.row-divider', 2000)
    expect(await height('.lower-row')).toBe(80)
    // Upward the lower row stops where the upper row keeps its 230 pixels (at 720 p below 80 + 150).
    const ceiling = (await height('.right-column')) - 5 - 230
    for (const dy of [-150, -2000]) {
      await drag('.row-divider', dy)
      expect(await height('.lower-row'), `${dy}`).toBe(ceiling)
    }
    expect(await height('.upper-row')).toBe(230)
    const logControls: ViewCheck[] = [
      { name: 'log level filter', selector: '.log-panel .el-select' },
      ...['导出', '清空'].map((name, index) => ({ name: `log ${name}`, selector: '.log-panel .el-button', index })),
    ]
    expect(await page.evaluate(overlaps, ['.right-column', '.tool-divider', '.tool-log'])).toEqual([])
    expect(await page.evaluate(viewProblems, logControls)).toEqual([])
    await drag('.tool-divider', 2000)
    expect(await height('.tool-log')).toBe(50)
    // The log grows over the work area at most: its last line stays inside the page.
    await drag('.tool-divider', -2000)
    const page_ = await page.locator('.tool-page').boundingBox()
    const log = await page.locator('.tool-log').boundingBox()
    expect(log!.y + log!.height).toBeLessThanOrEqual(page_!.y + page_!.height)
    expect(await page.evaluate(viewProblems, [...logControls, { name: 'log entries', selector: '.log-area' }])).toEqual([])
  })
})

describe('what a person sees of the page', () => {
  // The row's cells as far as their text goes (the table may scroll sideways inside itself).
  const COLOUR_ROW: ViewCheck[] = [1, 2, 3, 4].map((index) => ({
    name: `colour row cell ${index}`,
    selector: '.color-list .el-table__body .el-table__row:first-child .cell',
    index,
    text: true,
  }))

  /** What shows of every element in each tab, scrolling the areas to each first when asked. */
  async function problemsInEveryTab(scroll: boolean) {
    const found: string[] = []
    for (const [tab, checks] of IMAGE_TAB_CHECKS) {
      await page.getByRole('tab', { name: tab }).click()
      await page.locator(`${imagePane(tab)}:visible`).waitFor()
      found.push(...(await page.evaluate(viewProblems, [...IMAGE_CHECKS, ...COLOUR_ROW, ...checks].map((c) => ({ ...c, scroll })))))
    }
    await page.getByRole('tab', { name: '找图' }).click()
    return found
  }

  /** The magnifier's cells against the main canvas around the current point, and the point's colour. */
  const lensAgainstCanvas = () =>
    page.evaluate(() => {
      const lens = document.querySelector('.lens-canvas') as HTMLCanvasElement
      const main = document.querySelector('.main-canvas') as HTMLCanvasElement
      const columns = Math.floor((lens.width - 1) / 10)
      const rows = Math.floor((lens.height - 1) / 10)
      const [hc, hr] = [Math.floor(columns / 2), Math.floor(rows / 2)]
      const line = document.querySelector('.point-line')!.textContent!
      const [x, y] = /坐标:\((-?\d+),(-?\d+)\)/.exec(line)!.slice(1).map(Number)
      const [left, top] = [Math.max(0, x - hc), Math.max(0, y - hr)]
      const read = (ctx: CanvasRenderingContext2D, px: number, py: number) => Array.from(ctx.getImageData(px, py, 1, 1).data)
      const l = lens.getContext('2d')!
      const m = main.getContext('2d')!
      const cells = [
        [0, 0],
        [hc, hr],
        [columns - 1, rows - 1],
      ].map(([c, r]) => {
        const [red, green, blue] = read(m, left + c, top + r)
        // Off the cell's middle, where the cross runs through the centre cell.
        return { cell: read(l, 10 * c + 2, 10 * r + 2).join(), want: [red, green, blue, 255].join() }
      })
      const [red, green, blue] = read(m, Math.min(Math.max(0, x), main.width - 1), Math.min(Math.max(0, y), main.height - 1))
      return { cells, colour: line.includes(`颜色:rgb(${red},${green},${blue})`) }
    })
  /** What `lensAgainstCanvas` reads when the magnifier shows the canvas. */
  const canvasTruth = async () => {
    const { cells } = await lensAgainstCanvas()
    return { cells: cells.map(({ want }) => ({ cell: want, want })), colour: true }
  }

  beforeAll(async () => {
    ;({ page } = await openAppPage(browser, front, { path: '/image', opencv: 'real' }))
    await answerDialogs(page)
    // A phone-sized picture in which neighbouring pixels differ.
    const shot = join(work, 'phone-sized.png')
    writeFileSync(shot, encodePng(720, 1280, (x, y) => [x & 255, y & 255, (x * 7 + y * 3) & 255, 255]))
    await loadPicture(shot)
    await until(async () => (await canvasState()).width === 720, 'the phone-sized picture')
    // Three colours (the same point three times: duplicates stay): the list must show three rows.
    const { cx, cy } = await clientPoint(10, 10)
    for (let i = 0; i < 3; i++) {
      await page.mouse.move(cx, cy)
      await page.mouse.down({ button: 'right' })
      await page.mouse.up({ button: 'right' })
      await menu('添加颜色')
    }
    await page.mouse.move(0, 0)
  }, 60_000)

  it('at 1280 × 720 every element shows whole, nothing cut or covered, without dragging a divider', async () => {
    expect(await problemsInEveryTab(false)).toEqual([])
    expect(await page.evaluate(fitProblems, IMAGE_FIT)).toEqual([])
    expect(await page.locator('.search-tabs .el-tabs__nav-prev, .search-tabs .el-tabs__nav-next').count()).toBe(0)
  })

  it('at 900 × 600 no area overlaps another, the page does not scroll, and each element shows without scrolling an area to it', async () => {
    await page.setViewportSize({ width: 900, height: 600 })
    try {
      await until(async () => (await page.evaluate(() => innerWidth)) === 900, 'the smaller window')
      expect(await page.evaluate(overlaps, IMAGE_AREAS)).toEqual([])
      expect(await problemsInEveryTab(false)).toEqual([])
      expect(await page.evaluate(fitProblems, IMAGE_FIT)).toEqual([])
      expect(await problemsInEveryTab(true)).toEqual([])
      // Scrolling into view may scroll any box that overflows, so none above the page's areas may have moved.
      const scrolled = await page.evaluate(() => {
        const moved: string[] = []
        for (let e: Element | null = document.querySelector('.tool-work'); e; e = e.parentElement)
          if (e.scrollTop !== 0 || e.scrollLeft !== 0 || e.scrollHeight > e.clientHeight + 1) moved.push(e.tagName + '.' + e.className)
        return moved
      })
      expect(scrolled).toEqual([])
      expect(await page.evaluate(overlaps, IMAGE_AREAS)).toEqual([])
    } finally {
      await page.setViewportSize({ width: 1280, height: 720 })
    }
  })

  it('with zoom off a picture larger than its area scrolls to every edge; a smaller one stays centred', async () => {
    const big = join(work, 'wide.png')
    writeFileSync(big, encodePng(1200, 900, (x, y) => [x & 255, y & 255, 90, 255]))
    const small = join(work, 'small.png')
    writeFileSync(small, encodePng(100, 80, () => [30, 60, 90, 255]))
    await page.locator('.zoom-switch').click()
    try {
      await loadPicture(big)
      await until(async () => (await canvasState()).rect.width === 1200, 'the wide picture at one to one')
      const gaps = () =>
        page.evaluate(() => {
          const area = document.querySelector('.picture-area') as HTMLElement
          const canvas = document.querySelector('.main-canvas')!.getBoundingClientRect()
          const a = area.getBoundingClientRect()
          const inner = { left: a.left + area.clientLeft, top: a.top + area.clientTop }
          const round = (v: number) => Math.round(v)
          const at = (left: number, top: number) => {
            area.scrollLeft = left
            area.scrollTop = top
            const c = document.querySelector('.main-canvas')!.getBoundingClientRect()
            return {
              left: round(c.left - inner.left),
              top: round(c.top - inner.top),
              right: round(inner.left + area.clientWidth - c.right),
              bottom: round(inner.top + area.clientHeight - c.bottom),
            }
          }
          return { first: at(0, 0), last: at(1e6, 1e6), centred: round(canvas.left - inner.left - (inner.left + area.clientWidth - canvas.right)) }
        })
      const wide = await gaps()
      expect([wide.first.left, wide.first.top, wide.last.right, wide.last.bottom]).toEqual([0, 0, 0, 0])
      await loadPicture(small)
      await until(async () => (await canvasState()).width === 100, 'the small picture')
      expect(Math.abs((await gaps()).centred)).toBeLessThanOrEqual(1)
    } finally {
      await page.locator('.zoom-switch').click()
    }
  })

  it('the magnifier shows the new picture after a crop and after an edit, with no pointer move', async () => {
    await until(async () => (await canvasState()).width === 100, 'the small picture')
    const shot = join(work, 'phone-sized.png')
    await loadPicture(shot)
    await until(async () => (await canvasState()).width === 720, 'the phone-sized picture again')
    await button('剪裁').click()
    // Dragged up and to the left, the release point lies inside the cut picture.
    const from = await clientPoint(300, 400)
    const to = await clientPoint(100, 120)
    await page.mouse.move(from.cx, from.cy)
    await page.mouse.down()
    await page.mouse.move(to.cx, to.cy, { steps: 3 })
    await page.mouse.up()
    await until(async () => (await canvasState()).width === from.mapped.x - to.mapped.x, 'the crop')
    await expect.poll(lensAgainstCanvas, { timeout: 5_000 }).toEqual(await canvasTruth())
    await button('灰度').click()
    await until(async () => (await chain())!.endsWith('剪裁 → 灰度'), 'grey')
    await expect.poll(lensAgainstCanvas, { timeout: 5_000 }).toEqual(await canvasTruth())
  })

  it('a long history chain is cut with an ellipsis inside its column and keeps the snippet box in view', async () => {
    for (let i = 0; i < 12; i++) {
      const steps = (await chain())!.split(' → ').length
      await button(i % 2 ? '灰度' : '二值化').click()
      await until(async () => (await chain())!.split(' → ').length === steps + 1, 'one more step')
    }
    const seen = await page.evaluate(() => {
      const el = document.querySelector('.history-chain') as HTMLElement
      const column = document.querySelector('.result-column')!.getBoundingClientRect()
      const colours = document.querySelector('.colors-column')!.getBoundingClientRect()
      const box = el.getBoundingClientRect()
      return {
        cut: el.scrollWidth > el.clientWidth,
        ellipsis: getComputedStyle(el).textOverflow,
        title: el.title === el.textContent,
        inColumn: box.left >= column.left && box.right <= column.right + 0.5,
        equalColumns: Math.abs(column.width - colours.width) < 1,
      }
    })
    expect(seen).toEqual({ cut: true, ellipsis: 'ellipsis', title: true, inColumn: true, equalColumns: true })
    expect(
      await page.evaluate(viewProblems, [
        { name: 'history chain', selector: '.history-chain' },
        { name: 'snippet text', selector: '.code-text textarea' },
      ]),
    ).toEqual([])
    // The chain gives way to the word "结果", which keeps its line at either size.
    try {
      for (const [width, height] of [[1280, 720], [900, 600]]) {
        await page.setViewportSize({ width, height })
        await until(async () => (await page.evaluate(() => innerWidth)) === width, `${width} × ${height}`)
        expect(await page.evaluate(fitProblems, IMAGE_FIT), `${width} × ${height}`).toEqual([])
      }
    } finally {
      await page.setViewportSize({ width: 1280, height: 720 })
    }
  })

  it('the back and forward tooltips lie over no control, at 1280 × 720 and 900 × 600', async () => {
    // One step back: both buttons can be pointed at, enabled.
    await button('上一张').click()
    await until(async () => !(await button('下一张').isDisabled()), 'forward enabled')
    try {
      for (const [width, height] of [[1280, 720], [900, 600]]) {
        await page.setViewportSize({ width, height })
        await until(async () => (await page.evaluate(() => innerWidth)) === width, `${width} × ${height}`)
        for (const { tip: text, button: target, rule } of IMAGE_TIPS) {
          await page.hover(target)
          const tip = page.locator('.el-popper:visible', { hasText: text })
          await tip.waitFor()
          expect(await page.evaluate(fitProblems, [rule]), `${rule.name} at ${width} × ${height}`).toEqual([])
          await page.screenshot({ path: `build/screenshots/image-tip-${width}x${height}-chromium.png` })
          await page.mouse.move(0, 0)
          await tip.waitFor({ state: 'hidden' })
        }
      }
    } finally {
      await page.setViewportSize({ width: 1280, height: 720 })
    }
  })

  afterAll(async () => {
    await page?.context().close()
  })
})

describe('with a connected phone', () => {
  const OCR_TEXTS = [
    { x: 60, y: 40, text: '第一行\n第二行', qua: 98, label: 'a' },
    { x: 100, y: 130, text: 'say "hi" \\ \u2028end', qua: 95, label: 'b' },
  ]
  let sim: PhoneSim

  beforeAll(async () => {
    sim = await PhoneSim.start({
      address: '127.0.0.81',
      port: 19010,
      behaviours: [
        [
          'phone',
          {
            device_info: { packName: 'com.tavrin.sim', screenWidth: 360, screenHeight: 640 },
            screenshot: { pictureFile: fileURLToPath(new URL('../fixtures/phone/screen.json', import.meta.url)) },
            ocr: { results: OCR_TEXTS },
          },
        ],
      ],
    })
    const opened = await openAppPage(browser, front, { path: '/', opencv: 'real' })
    page = opened.page
    await page.getByRole('button', { name: '连接设备' }).click()
    const dialog = page.locator('.el-dialog', { hasText: '已连接设备' })
    await dialog.getByPlaceholder('请输入 IP 地址').fill('127.0.0.81')
    await dialog.getByRole('button', { name: '连接', exact: true }).click()
    await toast('连接成功')
    await page.locator('.el-menu-item', { hasText: '图色' }).first().click()
    await page.locator('.main-canvas').waitFor()
  }, 60_000)

  afterAll(async () => {
    await page?.context().close()
    await sim?.stop()
  })

  it('takes a screenshot of the current phone; a failing one leaves the state', async () => {
    await button('截图').click()
    await until(async () => (await chain()) === '截图', 'the screenshot step')
    expect(await canvasState()).toMatchObject({ width: 360, height: 640 })
    expect(await codeText()).toBe('await android.image.getImageBuf()\n')
    // The SDK asks twice; both fail.
    for (let i = 0; i < 2; i++)
      await sim.command({ cmd: 'reply', match: { type: 53, kind: 1 }, status: 500, text: '相机忙', once: true })
    await button('截图').click()
    await logged('截图失败: 相机忙')
    expect(await chain()).toBe('截图')
  })

  it('OCR writes each recognised text as one comment line', async () => {
    await page.getByRole('tab', { name: 'OCR' }).click()
    await page.locator('.el-tab-pane:visible').getByRole('button', { name: '测试' }).click()
    await until(async () => (await codeText()).startsWith('// OCR 结果: 2 个文本'), 'the OCR text')
    expect((await codeText()).split('\n').slice(0, 4)).toEqual([
      '// OCR 结果: 2 个文本',
      '// [60,40] "第一行\\n第二行" (98%)',
      '// [100,130] "say \\"hi\\" \\\\ \\u2028end" (95%)',
      '',
    ])
    await logged('识别到 2 个文本')
  })

  it('OCR after the phone closed its links asks for a connected device and sends nothing', async () => {
    await sim.command({ cmd: 'close', link: 'sys', code: 1001 })
    await sim.command({ cmd: 'close', link: 'app', code: 1001 })
    await logged('已断开连接')
    const code = await codeText()
    await page.locator('.el-tab-pane:visible').getByRole('button', { name: '测试' }).click()
    await toast('OCR 需要连接设备')
    await logged('未连接设备，无法执行 OCR')
    expect(await page.locator('.el-message', { hasText: 'OCR 失败' }).count()).toBe(0)
    expect(await codeText()).toBe(code)
  })
})

describe('OpenCV held back', () => {
  it('an edit clicked before OpenCV has loaded completes once it arrives', async () => {
    const { page: held } = await openAppPage(browser, front, { path: '/image', opencv: 'empty' })
    page = held
    await answerDialogs(held)
    await loadPicture(fixture('picture-gama.png'))
    await until(async () => (await chain()) === '导入图片', 'the load step')
    await button('灰度').click()
    await new Promise((r) => setTimeout(r, 500))
    expect(await chain()).toBe('导入图片')
    await held.addScriptTag({ url: '/opencv.js?late' })
    await until(async () => (await chain()) === '导入图片 → 灰度', 'grey after OpenCV', 30_000)
    await logged('灰度完成（OpenCV.js）')
    await held.context().close()
  })
})
