import type { Page } from 'playwright-core'

// The log panel lays out only the rows in view. What it holds, as the user can read it,
// is every row met while scrolling its entry area from the top to the end.

export interface LogRow {
  text: string
  /** The row's colour as its style gives it, e.g. "rgb(230, 162, 60)". */
  color: string
}

/** As it runs in the page (probe scripts embed its source): the rows in order; the view is put back where it was. */
export const logRowsIn = async (): Promise<LogRow[]> => {
  const area = document.querySelector<HTMLElement>('.log-area')
  if (!area) return []
  const frame = () => new Promise((r) => requestAnimationFrame(() => r(null)))
  const was = area.scrollTop
  const rows = new Map<number, LogRow>()
  area.scrollTop = 0
  for (let guard = 0; guard < 5000; guard++) {
    await frame()
    await frame()
    for (const row of document.querySelectorAll<HTMLElement>('.log-entry'))
      rows.set(Number(row.dataset.index), { text: row.textContent ?? '', color: row.style.color })
    if (area.scrollTop + area.clientHeight >= area.scrollHeight - 1) break
    area.scrollTop += area.clientHeight
  }
  area.scrollTop = was
  return [...rows.keys()].sort((a, b) => a - b).map((i) => rows.get(i)!)
}

/** Every row of the page's log panel, in order. */
export const logRows = (page: Page) => page.evaluate(logRowsIn)

/** The texts of every row of the page's log panel, in order. */
export const logTexts = async (page: Page) => (await logRows(page)).map((r) => r.text)
