import type { Page } from 'playwright-core'

// What a person sees of page elements, read from their boxes in the page itself.
// The checkers run inside the page (Playwright's evaluate through the wrappers at the
// end, or a probe script through `boxesSource`), so each refers to nothing outside
// its own body. Every checker answers the same for an element that is not there or
// has no box: a problem "<name>: not shown", never a silent pass.

export interface ViewCheck {
  /** The name a failure reports. */
  name: string
  selector: string
  /** Which match of the selector (default the first). */
  index?: number
  /** Measure the element's text rather than its box (a line in a wider block). */
  text?: boolean
  /** Scroll the element into view inside its scrolling areas first. */
  scroll?: boolean
}

/**
 * For each element: a failure unless its box is inside the window, inside every
 * ancestor that clips, and not painted over at its centre. Answers the failures.
 */
export function viewProblems(checks: ViewCheck[]): string[] {
  type Box = { left: number; top: number; right: number; bottom: number }
  const inside = (a: Box, b: Box) =>
    a.left >= b.left - 0.5 && a.top >= b.top - 0.5 && a.right <= b.right + 0.5 && a.bottom <= b.bottom + 0.5
  const fmt = (b: Box) => `[${Math.round(b.left)},${Math.round(b.top)} – ${Math.round(b.right)},${Math.round(b.bottom)}]`
  const label = (e: Element | null) =>
    e ? e.tagName.toLowerCase() + (e.className && typeof e.className === 'string' ? '.' + e.className.trim().split(/\s+/).join('.') : '') : 'nothing'
  const problems: string[] = []
  for (const check of checks) {
    const el = document.querySelectorAll(check.selector)[check.index ?? 0] as HTMLElement | undefined
    if (!el) {
      problems.push(`${check.name}: not shown`)
      continue
    }
    if (check.scroll) el.scrollIntoView({ block: 'nearest', inline: 'nearest' })
    let box: Box
    if (check.text) {
      const range = document.createRange()
      range.selectNodeContents(el)
      box = range.getBoundingClientRect()
    } else box = el.getBoundingClientRect()
    if (box.right - box.left < 1 || box.bottom - box.top < 1) {
      problems.push(`${check.name}: not shown (no box)`)
      continue
    }
    const window = { left: 0, top: 0, right: innerWidth, bottom: innerHeight }
    if (!inside(box, window)) problems.push(`${check.name}: ${fmt(box)} outside the window ${fmt(window)}`)
    for (let a = el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
      const style = getComputedStyle(a)
      if (style.overflowX === 'visible' && style.overflowY === 'visible') continue
      const r = a.getBoundingClientRect()
      const clip = {
        left: r.left + a.clientLeft,
        top: r.top + a.clientTop,
        right: r.left + a.clientLeft + a.clientWidth,
        bottom: r.top + a.clientTop + a.clientHeight,
      }
      if (!inside(box, clip)) {
        problems.push(`${check.name}: ${fmt(box)} cut by ${label(a)} ${fmt(clip)}`)
        break
      }
    }
    const hit = document.elementFromPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2)
    if (!hit || !(hit === el || el.contains(hit))) problems.push(`${check.name}: covered by ${label(hit)}`)
  }
  return problems
}

/** Boxes of whole areas (the first match of each selector) that overlap one another: "a × b" for each pair. */
export function overlaps(selectors: readonly string[]): string[] {
  const boxes = selectors.map((s) => [s, document.querySelector(s)?.getBoundingClientRect()] as const)
  const found: string[] = boxes.filter(([, r]) => !r || r.width < 1 || r.height < 1).map(([s]) => `${s}: not shown`)
  boxes.forEach(([a, ra], i) =>
    boxes.slice(i + 1).forEach(([b, rb]) => {
      if (ra && rb && Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left) > 0.5 && Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top) > 0.5)
        found.push(`${a} × ${b}`)
    }),
  )
  return found
}

/** A rule about how a page fits its window, checked in the page by `fitProblems`. */
export type FitRule =
  /** At least `min` of the matches show whole: inside the window and every box that clips them. */
  | { kind: 'rows'; name: string; selector: string; min: number }
  /** Every match shows whole and bare at its centre, and its content is no wider than itself (a header cell's text is not cut). */
  | { kind: 'whole'; name: string; selector: string }
  /** No match scrolls: its content fits it both ways. */
  | { kind: 'noScroll'; name: string; selector: string }
  /** The element's text takes one line. */
  | { kind: 'oneLine'; name: string; selector: string }
  /** A text box is high enough for at least `min` lines of its text. */
  | { kind: 'textLines'; name: string; selector: string; min: number }
  /** Every match lies inside what shows of `container` now, without scrolling it. */
  | { kind: 'inside'; name: string; selector: string; container: string }
  /** Every match cut at the right by what clips it shows its end once `scroller` is scrolled to its end. */
  | { kind: 'sideways'; name: string; selector: string; scroller: string }
  /** The tooltip reading `tip` is shown and lies over no match of `others`. */
  | { kind: 'tipClear'; name: string; tip: string; others: string[] }

/** Each rule that the page breaks now, as "name: why". Runs inside the page. */
export async function fitProblems(rules: FitRule[]): Promise<string[]> {
  type Box = { left: number; top: number; right: number; bottom: number }
  const inside = (a: Box, b: Box) =>
    a.left >= b.left - 0.5 && a.top >= b.top - 0.5 && a.right <= b.right + 0.5 && a.bottom <= b.bottom + 0.5
  const meet = (a: Box, b: Box) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5
  const fmt = (b: Box) => `[${Math.round(b.left)},${Math.round(b.top)} – ${Math.round(b.right)},${Math.round(b.bottom)}]`
  const label = (e: Element) => e.tagName.toLowerCase() + [...e.classList].map((c) => '.' + c).join('')
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))
  const shown = (e: Element) => {
    const r = e.getBoundingClientRect()
    return r.width >= 1 && r.height >= 1 && getComputedStyle(e).visibility !== 'hidden'
  }
  /** What shows of an element's content box as it is scrolled now. */
  const visibleBox = (e: Element): Box => {
    const r = e.getBoundingClientRect()
    return { left: r.left + e.clientLeft, top: r.top + e.clientTop, right: r.left + e.clientLeft + e.clientWidth, bottom: r.top + e.clientTop + e.clientHeight }
  }
  /** Whether `a` holds descendants placed `position` (fixed ones escape all but a transformed ancestor). */
  const holds = (a: Element, position: string) => {
    if (position !== 'fixed' && position !== 'absolute') return true
    const s = getComputedStyle(a)
    const transformed = s.transform !== 'none' || s.filter !== 'none' || s.perspective !== 'none' || /paint|layout|strict|content/.test(s.contain)
    return transformed || (position === 'absolute' && s.position !== 'static')
  }
  /**
   * The first box that cuts the element: the window, or an ancestor that clips and
   * whose box the element is laid out in (a fixed dialog escapes the page's boxes).
   */
  const cutBy = (e: Element): { by: string; box: Box } | null => {
    const box = e.getBoundingClientRect()
    if (!inside(box, { left: 0, top: 0, right: innerWidth, bottom: innerHeight }))
      return { by: 'the window', box: { left: 0, top: 0, right: innerWidth, bottom: innerHeight } }
    let position = getComputedStyle(e).position
    for (let a = e.parentElement; a && a !== document.documentElement; a = a.parentElement) {
      if (!holds(a, position)) continue
      const style = getComputedStyle(a)
      position = style.position
      if (style.overflowX === 'visible' && style.overflowY === 'visible') continue
      const clip = visibleBox(a)
      if (!inside(box, clip)) return { by: label(a), box: clip }
    }
    return null
  }
  const all = (selector: string) => [...document.querySelectorAll(selector)].filter(shown)
  const problems: string[] = []
  for (const rule of rules) {
    const found = rule.kind === 'tipClear' ? [] : all(rule.selector)
    if (rule.kind !== 'tipClear' && rule.kind !== 'rows' && found.length === 0) {
      problems.push(`${rule.name}: not shown`)
      continue
    }
    if (rule.kind === 'rows') {
      const whole = found.filter((e) => !cutBy(e)).length
      if (whole < rule.min) problems.push(`${rule.name}: ${whole} of ${found.length} show whole, want at least ${rule.min}`)
    } else if (rule.kind === 'whole') {
      for (const e of found) {
        const cut = cutBy(e)
        const text = (e.textContent ?? '').trim()
        const r = e.getBoundingClientRect()
        const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)
        if (cut) problems.push(`${rule.name} "${text}": ${fmt(r)} cut by ${cut.by} ${fmt(cut.box)}`)
        else if (!hit || !(hit === e || e.contains(hit))) problems.push(`${rule.name} "${text}": covered by ${hit ? label(hit) : 'nothing'}`)
        else if (e.scrollWidth > e.clientWidth + 0.5) problems.push(`${rule.name} "${text}": content ${e.scrollWidth} wide in ${e.clientWidth}`)
      }
    } else if (rule.kind === 'noScroll') {
      for (const e of found)
        if (e.scrollWidth > e.clientWidth + 0.5 || e.scrollHeight > e.clientHeight + 0.5)
          problems.push(`${rule.name}: ${label(e)} scrolls, ${e.scrollWidth}×${e.scrollHeight} in ${e.clientWidth}×${e.clientHeight}`)
    } else if (rule.kind === 'oneLine') {
      const range = document.createRange()
      range.selectNodeContents(found[0])
      const tops = [...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)).sort((a, b) => a - b)
      const lines = tops.filter((t, i) => i === 0 || t - tops[i - 1] > 4).length
      if (lines !== 1) problems.push(`${rule.name}: ${lines} lines`)
    } else if (rule.kind === 'textLines') {
      const e = found[0]
      const style = getComputedStyle(e)
      const lineHeight = parseFloat(style.lineHeight) || 1.2 * parseFloat(style.fontSize)
      const room = e.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom)
      const lines = Math.floor(room / lineHeight + 0.01)
      const cut = cutBy(e)
      if (cut) problems.push(`${rule.name}: ${fmt(e.getBoundingClientRect())} cut by ${cut.by} ${fmt(cut.box)}`)
      if (lines < rule.min) problems.push(`${rule.name}: room for ${lines} lines, want at least ${rule.min}`)
    } else if (rule.kind === 'inside') {
      const container = all(rule.container)[0]
      if (!container) {
        problems.push(`${rule.name}: ${rule.container} not shown`)
        continue
      }
      const room = visibleBox(container)
      found.forEach((e, i) => {
        const box = e.getBoundingClientRect()
        if (!inside(box, room)) problems.push(`${rule.name} ${i} "${(e.textContent ?? '').trim()}": ${fmt(box)} outside ${fmt(room)}`)
      })
    } else if (rule.kind === 'sideways') {
      const cut = found.filter((e) => {
        const by = cutBy(e)
        return by && e.getBoundingClientRect().right > by.box.right + 0.5
      })
      if (cut.length === 0) continue
      const scroller = all(rule.scroller)[0]
      if (!scroller) {
        problems.push(`${rule.name}: ${cut.length} cut at the right, and ${rule.scroller} not shown`)
        continue
      }
      const before = scroller.scrollLeft
      scroller.scrollLeft = scroller.scrollWidth
      await frames()
      const still = cut.filter((e) => {
        const by = cutBy(e)
        return by && e.getBoundingClientRect().right > by.box.right + 0.5
      })
      scroller.scrollLeft = before
      await frames()
      if (still.length > 0) problems.push(`${rule.name}: ${still.length} still cut at the right after scrolling sideways, e.g. "${(still[0].textContent ?? '').trim()}"`)
    } else {
      const tips = all('.el-popper').filter((e) => (e.textContent ?? '').trim() === rule.tip && getComputedStyle(e).display !== 'none')
      if (tips.length === 0) {
        problems.push(`${rule.name}: tooltip "${rule.tip}" not shown`)
        continue
      }
      const box = tips[0].getBoundingClientRect()
      for (const selector of rule.others)
        for (const e of all(selector))
          if (meet(box, e.getBoundingClientRect())) problems.push(`${rule.name}: ${fmt(box)} over ${label(e)} "${(e.textContent ?? '').trim()}" ${fmt(e.getBoundingClientRect())}`)
    }
  }
  return problems
}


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
    if (shown.length === 0) problems.push(`${selector}: not shown`)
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

/** `overlaps` in a page that Playwright drives. */
export function overlappingAreas(page: Page, selectors: readonly string[]): Promise<string[]> {
  return page.evaluate(overlaps, selectors)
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
    const cells = [...document.querySelectorAll(`${rootSelector} .el-table .cell, ${rootSelector} .prop-table :is(td, th)`)]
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
 * The frames that must never scroll (html, body, the mount element, the page area, the
 * shown page's place in it and the page itself) whose content is taller or wider than they are.
 */
export function overflowingFrames(page: Page): Promise<string[]> {
  return page.evaluate(overflowingFramesIn)
}

/** `overflowingFrames` as it runs in the page; probe scripts embed its source. */
export const overflowingFramesIn = (): string[] => {
  const frames = [document.documentElement, document.body, document.getElementById('app'), document.querySelector('.page-area'), document.querySelector('.page-area > .page-shown'), document.querySelector('.page-area > .page-shown > *')]
  return frames
    .filter((e): e is HTMLElement => !!e)
    .filter((e) => e.scrollHeight > e.clientHeight + 0.5 || e.scrollWidth > e.clientWidth + 0.5 || e.scrollTop > 0)
    .map((e) => `${e.tagName.toLowerCase()}.${[...e.classList].join('.')} ${e.scrollWidth}×${e.scrollHeight} in ${e.clientWidth}×${e.clientHeight}`)
}

/** The in-page checkers as page script text, for a page that Playwright does not drive. */
export const boxesSource = Object.entries({ viewProblems, overlaps, fitProblems, notWhollyShownIn, overflowingFramesIn })
  .map(([name, f]) => `const ${name} = ${f.toString()};\n`)
  .join('')
