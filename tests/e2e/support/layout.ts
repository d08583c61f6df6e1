import type { Page } from 'playwright-core'

// What a person sees of a page, read from boxes rather than text: whether an element
// shows whole, whether areas overlap, whether a cell's text keeps to one line.

/**
 * The elements of `selectors` that do not show whole without scrolling: each box must
 * lie inside the viewport and inside every ancestor that clips or scrolls its
 * content. Answers one line per element that does not ("selector: why"); a
 * selector that matches no displayed element is reported too.
 */
export function notWhollyShown(page: Page, selectors: readonly string[]): Promise<string[]> {
  return page.evaluate(notWhollyShownIn, selectors)
}

/** `notWhollyShown` as it runs in the page; probe scripts embed its source. */
export const notWhollyShownIn = (list: readonly string[]): string[] => {
  const problems: string[] = []
  const inside = (r: DOMRect, c: { left: number; top: number; right: number; bottom: number }) =>
    r.left >= c.left - 0.5 && r.top >= c.top - 0.5 && r.right <= c.right + 0.5 && r.bottom <= c.bottom + 0.5
  const show = (r: DOMRect) => `[${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}×${Math.round(r.height)}]`
  for (const selector of list) {
    const shown = [...document.querySelectorAll(selector)].filter((e) => {
      const r = e.getBoundingClientRect()
      return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility !== 'hidden'
    })
    if (shown.length === 0) problems.push(`${selector}: not displayed`)
    for (const element of shown) {
      const r = element.getBoundingClientRect()
      const viewport = { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight }
      if (!inside(r, viewport)) problems.push(`${selector}: ${show(r)} outside the window ${window.innerWidth}×${window.innerHeight}`)
      for (let a = element.parentElement; a; a = a.parentElement) {
        const style = getComputedStyle(a)
        if (style.overflowX === 'visible' && style.overflowY === 'visible') continue
        const box = a.getBoundingClientRect()
        const clip = {
          left: box.left + a.clientLeft,
          top: box.top + a.clientTop,
          right: box.left + a.clientLeft + a.clientWidth,
          bottom: box.top + a.clientTop + a.clientHeight,
        }
        if (!inside(r, clip)) {
          problems.push(`${selector}: ${show(r)} cut by ${a.tagName.toLowerCase()}.${[...a.classList].join('.')} ${show(box)}`)
          break
        }
      }
    }
  }
  return problems
}

/** The pairs of areas (one displayed element per selector) whose boxes intersect. */
export function overlappingAreas(page: Page, selectors: readonly string[]): Promise<string[]> {
  return page.evaluate((list) => {
    const boxes = list.map((s) => {
      const e = document.querySelector(s)
      if (!e) throw new Error(`no element ${s}`)
      return e.getBoundingClientRect()
    })
    const pairs: string[] = []
    for (let i = 0; i < boxes.length; i++)
      for (let j = i + 1; j < boxes.length; j++) {
        const [a, b] = [boxes[i], boxes[j]]
        const w = Math.min(a.right, b.right) - Math.max(a.left, b.left)
        const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top)
        if (w > 0.5 && h > 0.5) pairs.push(`${list[i]} × ${list[j]}`)
      }
    return pairs
  }, selectors)
}

export interface CellLines {
  text: string
  /** Distinct line boxes its text takes. */
  lines: number
  /** The text is wider than the cell. */
  cut: boolean
  /** The cell ends cut text with an ellipsis on one line. */
  ellipsis: boolean
}

/** Each non-empty table cell's text under `root`: how many lines it takes and whether it is cut. */
export function tableCellLines(page: Page, root: string): Promise<CellLines[]> {
  return page.evaluate((rootSelector) => {
    const cells = [...document.querySelectorAll(`${rootSelector} .el-table .cell`)]
    const result: CellLines[] = []
    for (const cell of cells) {
      const text = (cell.textContent ?? '').trim()
      if (!text || cell.getBoundingClientRect().width === 0) continue
      const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT)
      const tops = new Set<number>()
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (!(n.textContent ?? '').trim()) continue
        const range = document.createRange()
        range.selectNodeContents(n)
        for (const r of range.getClientRects()) if (r.width > 0) tops.add(Math.round(r.top))
      }
      // Lines of one text box sit a line apart; parts of one line (a tag, a button) within a few pixels.
      const sorted = [...tops].sort((a, b) => a - b)
      let lines = sorted.length ? 1 : 0
      for (let i = 1; i < sorted.length; i++) if (sorted[i] - sorted[i - 1] > 8) lines++
      const style = getComputedStyle(cell)
      result.push({
        text,
        lines,
        cut: cell.scrollWidth > cell.clientWidth + 0.5,
        ellipsis: style.textOverflow === 'ellipsis' && style.whiteSpace === 'nowrap',
      })
    }
    return result
  }, root)
}

/** Cells that break their text over lines, or cut it without an ellipsis. */
export async function brokenCells(page: Page, root: string): Promise<string[]> {
  return (await tableCellLines(page, root))
    .filter((c) => c.lines > 1 || (c.cut && !c.ellipsis))
    .map((c) => `"${c.text}": ${c.lines} lines${c.cut ? (c.ellipsis ? ', cut with an ellipsis' : ', cut without an ellipsis') : ''}`)
}

/** Sets the browser page's size and waits until the layout has followed it. */
export async function resize(page: Page, width: number, height: number): Promise<void> {
  await page.setViewportSize({ width, height })
  await page.waitForFunction(([w, h]) => window.innerWidth === w && window.innerHeight === h, [width, height])
  // Two frames: resize observers and the table's own relayout run after the first.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))))
}

/**
 * The frames that must never scroll (html, body, the mount element, the page area and
 * the page itself) whose content is taller or wider than they are.
 */
export function overflowingFrames(page: Page): Promise<string[]> {
  return page.evaluate(overflowingFramesIn)
}

/** `overflowingFrames` as it runs in the page; probe scripts embed its source. */
export const overflowingFramesIn = (): string[] => {
  const frames = [document.documentElement, document.body, document.getElementById('app'), document.querySelector('.page-area'), document.querySelector('.page-area > *')]
  return frames
    .filter((e): e is HTMLElement => !!e)
    .filter((e) => e.scrollHeight > e.clientHeight + 0.5 || e.scrollWidth > e.clientWidth + 0.5 || e.scrollTop > 0)
    .map((e) => `${e.tagName.toLowerCase()}.${[...e.classList].join('.')} ${e.scrollWidth}×${e.scrollHeight} in ${e.clientWidth}×${e.clientHeight}`)
}
