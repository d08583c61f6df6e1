// The picked colours: "x,y" and "r,g,b" texts.

export interface ColorEntry {
  xy: string
  rgb: string
}

/** "r,g,b" as a triple of whole numbers. */
export function parseRgb(text: string): [number, number, number] {
  const [r, g, b] = text.split(',').map((v) => Number(v))
  return [r, g, b]
}

export function parseXy(text: string): [number, number] {
  const [x, y] = text.split(',').map((v) => Number(v))
  return [x, y]
}

/**
 * The positions to delete, highest first: each position once, and only whole
 * numbers that name an entry of a list of `length` entries.
 */
export function deletionOrder(indices: readonly number[], length: number): number[] {
  const valid = new Set(indices.filter((i) => Number.isInteger(i) && i >= 0 && i < length))
  return [...valid].sort((a, b) => b - a)
}
