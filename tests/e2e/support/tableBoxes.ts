// What a person sees of a component-library table and of open dialogs, read from
// boxes in the page itself. Both functions run inside the page (Playwright's
// evaluate, or a probe script through `tableBoxesSource`), so each refers to
// nothing outside its own body.

/**
 * The faults of the table under `root`: a header whose text is cut or painted over,
 * two columns whose header cells overlap, a body cell whose buttons do not share one
 * line, a horizontal scrollbar. Answers one line per fault; a missing table is one.
 */
export function tableProblems(root: string): string[] {
  const problems: string[] = []
  const table = document.querySelector(`${root} .el-table`)
  if (!table) return [`${root}: no table`]
  const fmt = (r: DOMRect) => `[${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}×${Math.round(r.height)}]`
  const shown = (e: Element) => {
    const r = e.getBoundingClientRect()
    return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility !== 'hidden'
  }
  const heads = [...table.querySelectorAll('.el-table__header-wrapper th')].filter(shown)
  if (heads.length === 0) problems.push(`${root}: no header cells`)
  for (const th of heads) {
    const cell = th.querySelector('.cell') as HTMLElement | null
    const name = (th.textContent ?? '').trim()
    if (!cell) continue
    if (cell.scrollWidth > cell.clientWidth + 0.5) problems.push(`header "${name}": text cut (${cell.scrollWidth} in ${cell.clientWidth})`)
    const range = document.createRange()
    range.selectNodeContents(cell)
    const text = range.getBoundingClientRect()
    if (text.width > 0) {
      // Both ends of the text must show this header, not a cell drawn over it.
      for (const x of [text.left + 1, text.right - 1]) {
        const hit = document.elementFromPoint(x, (text.top + text.bottom) / 2)
        if (!hit || !th.contains(hit)) {
          const by = !hit ? 'nothing' : hit.closest('th') ? `"${(hit.closest('th')?.textContent ?? '').trim()}"` : `${hit.tagName.toLowerCase()}.${[...hit.classList].join('.')}`
          problems.push(`header "${name}": covered by ${by} at x ${Math.round(x)}`)
          break
        }
      }
    }
  }
  for (let i = 0; i < heads.length; i++)
    for (let j = i + 1; j < heads.length; j++) {
      const [a, b] = [heads[i].getBoundingClientRect(), heads[j].getBoundingClientRect()]
      if (Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5)
        problems.push(`columns "${(heads[i].textContent ?? '').trim()}" ${fmt(a)} and "${(heads[j].textContent ?? '').trim()}" ${fmt(b)} overlap`)
    }
  for (const td of table.querySelectorAll('.el-table__body-wrapper td')) {
    const buttons = [...td.querySelectorAll('.el-button')].filter(shown)
    const tops = new Set(buttons.map((b) => Math.round(b.getBoundingClientRect().top)))
    if (tops.size > 1) {
      const row = (td.closest('tr')?.querySelector('td')?.textContent ?? '').trim()
      problems.push(`row "${row}": buttons ${buttons.map((b) => (b.textContent ?? '').trim()).join(' ')} on ${tops.size} lines`)
    }
  }
  const scroller = table.querySelector('.el-table__body-wrapper .el-scrollbar__wrap') ?? table.querySelector('.el-table__body-wrapper')
  if (scroller && scroller.scrollWidth > scroller.clientWidth + 0.5)
    problems.push(`${root}: scrolls sideways (${scroller.scrollWidth} in ${scroller.clientWidth})`)
  return problems
}

/**
 * Each shown dialog whose box is not inside the window, or whose overlay scrolls
 * (its scrollbar would lie over the page's controls at the window's edge).
 */
export function dialogProblems(): string[] {
  const problems: string[] = []
  for (const d of document.querySelectorAll('.el-dialog')) {
    const r = d.getBoundingClientRect()
    if (r.width === 0 || r.height === 0 || getComputedStyle(d).visibility === 'hidden') continue
    const title = (d.querySelector('.el-dialog__title')?.textContent ?? '').trim()
    if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5)
      problems.push(`dialog "${title}": [${Math.round(r.left)},${Math.round(r.top)} – ${Math.round(r.right)},${Math.round(r.bottom)}] outside the window ${innerWidth}×${innerHeight}`)
    const overlay = d.closest('.el-overlay-dialog')
    if (overlay && (overlay.scrollHeight > overlay.clientHeight + 0.5 || overlay.scrollWidth > overlay.clientWidth + 0.5))
      problems.push(`dialog "${title}": its overlay scrolls (${overlay.scrollWidth}×${overlay.scrollHeight} in ${overlay.clientWidth}×${overlay.clientHeight})`)
  }
  return problems
}

/** The two functions as page script text, for a page that Playwright does not drive. */
export const tableBoxesSource = `const tableProblems = ${tableProblems.toString()};\nconst dialogProblems = ${dialogProblems.toString()};\n`
