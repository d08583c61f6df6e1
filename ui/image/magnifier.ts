// Geometry of the magnifier: 9 × 9 cells with a 1-pixel grid, one cell every 10 pixels.

export const CELL = 10
export const FALLBACK_SIZE = 190
/** The smallest box that holds one cell with its grid line on each side. */
const MIN_SIZE = CELL + 1

export interface MagnifierGrid {
  columns: number
  rows: number
  /** Half-width and half-height in cells: the centre cell's column and row. */
  hc: number
  hr: number
}

/** The pixel size of the magnifier canvas for a box; boxes too small for a cell fall back to 190 × 190. */
export function magnifierSize(box: { width: number; height: number } | null): { width: number; height: number } {
  if (!box || !(box.width >= MIN_SIZE) || !(box.height >= MIN_SIZE)) return { width: FALLBACK_SIZE, height: FALLBACK_SIZE }
  return { width: Math.floor(box.width), height: Math.floor(box.height) }
}

export function magnifierGrid(width: number, height: number): MagnifierGrid {
  const columns = Math.floor((width - 1) / CELL)
  const rows = Math.floor((height - 1) / CELL)
  return { columns, rows, hc: Math.floor(columns / 2), hr: Math.floor(rows / 2) }
}

/** Top-left corner of the window read around (x, y): clamped at the left and top only. */
export function magnifierWindow(grid: MagnifierGrid, x: number, y: number): { left: number; top: number } {
  return { left: Math.max(0, x - grid.hc), top: Math.max(0, y - grid.hr) }
}

export function magnifierCentre(grid: MagnifierGrid): { cx: number; cy: number } {
  return { cx: CELL * grid.hc + 5.5, cy: CELL * grid.hr + 5.5 }
}
