// Colour tests over raw RGBA bytes, row by row from the top-left corner.
// A pixel is near a colour when (|R-r| + |G-g| + |B-b|) / 3 < 100 - similarity.

export type Rgb = readonly [number, number, number]
/** [dx, dy, red, green, blue]: a point relative to the anchor and its colour. */
export type ColorOffset = readonly [number, number, number, number, number]
/** [x1, y1, x2, y2], x2 and y2 exclusive. */
export type Region = readonly [number, number, number, number]

export interface Pixels {
  data: Uint8ClampedArray
  width: number
  height: number
}

const MAX_SUM = 765

/**
 * The largest channel-difference sum that still counts as near, -1 when nothing does.
 * Sums are whole numbers, so the comparison with the real-valued tolerance is done
 * once here exactly as stated and the loops compare integers.
 */
export function nearLimit(similarity: number): number {
  const tolerance = 100 - similarity
  if (!(tolerance > 0)) return -1
  let limit = -1
  while (limit < MAX_SUM && (limit + 1) / 3 < tolerance) limit++
  return limit
}

/**
 * Distance table of one colour: entry 256·k + v is |v − channel k|. The loops add
 * three entries and stop as soon as the sum passes the limit.
 */
type ColorTable = Uint16Array

function colorTable(r: number, g: number, b: number): ColorTable {
  const t = new Uint16Array(768)
  for (let v = 0; v < 256; v++) {
    t[v] = Math.abs(v - r)
    t[256 + v] = Math.abs(v - g)
    t[512 + v] = Math.abs(v - b)
  }
  return t
}

function near(data: Uint8Array, i: number, t: ColorTable, limit: number): boolean {
  let sum = t[data[i]]
  if (sum > limit) return false
  sum += t[256 + data[i + 1]]
  if (sum > limit) return false
  return sum + t[512 + data[i + 2]] <= limit
}

/** A plain byte view of the same pixels (clamped arrays are slower to index). */
const bytesOf = (data: Uint8ClampedArray | Uint8Array) => new Uint8Array(data.buffer, data.byteOffset, data.byteLength)

interface ScanRect {
  x0: number
  y0: number
  x1: number
  y1: number
}

function scanRect(width: number, height: number, region?: Region): ScanRect {
  if (!region) return { x0: 0, y0: 0, x1: width, y1: height }
  const [rx1, ry1, rx2, ry2] = region
  return { x0: Math.max(0, rx1), y0: Math.max(0, ry1), x1: Math.min(width, rx2), y1: Math.min(height, ry2) }
}

/** First pixel near `color` in row-major order, or null. */
export function findColorIn(px: Pixels, color: Rgb, similarity: number, region?: Region): { x: number; y: number } | null {
  return findMultiColorsIn(px, color, [], similarity, region)
}

/**
 * First pixel near the anchor colour whose offset points all lie on the canvas
 * and are near their own colours; the offsets are checked only at anchor hits.
 */
export function findMultiColorsIn(
  px: Pixels,
  color: Rgb,
  offsets: readonly ColorOffset[],
  similarity: number,
  region?: Region,
): { x: number; y: number } | null {
  const limit = nearLimit(similarity)
  if (limit < 0) return null
  const { width, height } = px
  const data = bytesOf(px.data)
  const { x0, y0, x1, y1 } = scanRect(width, height, region)
  const anchor = colorTable(color[0], color[1], color[2])
  const count = offsets.length
  const dxs = Int32Array.from(offsets, (p) => p[0])
  const dys = Int32Array.from(offsets, (p) => p[1])
  const tables = offsets.map((p) => colorTable(p[2], p[3], p[4]))
  for (let y = y0; y < y1; y++) {
    let i = (y * width + x0) * 4
    for (let x = x0; x < x1; x++, i += 4) {
      if (!near(data, i, anchor, limit)) continue
      let k = 0
      for (; k < count; k++) {
        const ox = x + dxs[k]
        const oy = y + dys[k]
        if (ox < 0 || ox >= width || oy < 0 || oy >= height || !near(data, (oy * width + ox) * 4, tables[k], limit)) break
      }
      if (k === count) return { x, y }
    }
  }
  return null
}

export interface RgbRecord {
  r: number
  g: number
  b: number
}

/** Blackens (alpha kept) every pixel that is near none of `colors`, in place. */
export function removeBackgroundIn(pixels: Uint8ClampedArray, colors: readonly RgbRecord[], similarity: number): void {
  const limit = nearLimit(similarity)
  const tables = limit < 0 ? [] : colors.map((c) => colorTable(c.r, c.g, c.b))
  const data = bytesOf(pixels)
  const n = data.length
  for (let i = 0; i < n; i += 4) {
    let keep = false
    for (let k = 0; k < tables.length; k++) {
      if (near(data, i, tables[k], limit)) {
        keep = true
        break
      }
    }
    if (!keep) {
      data[i] = 0
      data[i + 1] = 0
      data[i + 2] = 0
    }
  }
}

/** Exchanges the exact colours a and b (alpha kept), in place, in one pass. */
export function swapColorsIn(pixels: Uint8ClampedArray, a: RgbRecord, b: RgbRecord): void {
  const data = bytesOf(pixels)
  const n = data.length
  for (let i = 0; i < n; i += 4) {
    const r = data[i]
    const g = data[i + 1]
    const bl = data[i + 2]
    if (r === a.r && g === a.g && bl === a.b) {
      data[i] = b.r
      data[i + 1] = b.g
      data[i + 2] = b.b
    } else if (r === b.r && g === b.g && bl === b.b) {
      data[i] = a.r
      data[i + 1] = a.g
      data[i + 2] = a.b
    }
  }
}

/** True when every pixel has the same four channel values (zero spread in each channel). */
export function isSingleColor(data: Uint8ClampedArray): boolean {
  const n = data.length
  if (n < 4) return true
  const r = data[0]
  const g = data[1]
  const b = data[2]
  const a = data[3]
  for (let i = 4; i < n; i += 4) {
    if (data[i] !== r || data[i + 1] !== g || data[i + 2] !== b || data[i + 3] !== a) return false
  }
  return true
}

const hex2 = (n: number) => (n & 0xff).toString(16).padStart(2, '0')

/** "#rrggbb", lower case. */
export function rgbHex(r: number, g: number, b: number): string {
  return '#' + hex2(r) + hex2(g) + hex2(b)
}
