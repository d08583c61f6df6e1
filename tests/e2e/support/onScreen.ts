// What a person sees of page elements, read from their boxes in the page itself.
// `viewProblems` runs inside the page (Playwright's evaluate, or a probe script
// through `onScreenSource`), so it refers to nothing outside its own body.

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
      problems.push(`${check.name}: missing`)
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
      problems.push(`${check.name}: no box`)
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

/** Boxes of whole areas that overlap one another: "a × b" for each pair. */
export function overlaps(selectors: string[]): string[] {
  const boxes = selectors.map((s) => [s, document.querySelector(s)?.getBoundingClientRect()] as const)
  const found: string[] = []
  boxes.forEach(([a, ra], i) =>
    boxes.slice(i + 1).forEach(([b, rb]) => {
      if (!ra || !rb) found.push(`${!ra ? a : b} missing`)
      else if (Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left) > 0.5 && Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top) > 0.5)
        found.push(`${a} × ${b}`)
    }),
  )
  return found
}

/** The two functions as page script text, for a page that Playwright does not drive. */
export const onScreenSource = `const viewProblems = ${viewProblems.toString()};\nconst overlaps = ${overlaps.toString()};\n`
