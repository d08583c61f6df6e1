import { describe, expect, it } from 'vitest'
import {
  findColorIn,
  findMultiColorsIn,
  isSingleColor,
  nearLimit,
  removeBackgroundIn,
  rgbHex,
  swapColorsIn,
  type Pixels,
} from './colorMath'

/** A width × height picture from a list of [x, y, r, g, b, a?] pixels on a given background. */
function picture(width: number, height: number, dots: number[][] = [], bg = [0, 0, 0, 255]): Pixels {
  const data = new Uint8ClampedArray(width * height * 4)
  for (let i = 0; i < width * height; i++) data.set(bg, i * 4)
  for (const [x, y, r, g, b, a = 255] of dots) data.set([r, g, b, a], (y * width + x) * 4)
  return { data, width, height }
}

describe('near test', () => {
  it.each([
    { similarity: 60, sum: 90, near: true }, // (100,100,100) against (130,130,130): difference 30
    { similarity: 60, sum: 120, near: false }, // difference 40 = tolerance
    { similarity: 60, sum: 119, near: true },
    { similarity: 100, sum: 0, near: false }, // tolerance 0: not even the exact colour
    { similarity: 99.5, sum: 1, near: true }, // 1/3 < 0.5
    { similarity: 99.5, sum: 2, near: false },
    { similarity: -500, sum: 765, near: true },
    { similarity: Number.NaN, sum: 0, near: false },
  ])('similarity $similarity, channel sum $sum → near $near', ({ similarity, sum, near }) => {
    expect(sum <= nearLimit(similarity)).toBe(near)
  })
})

describe('single-colour search', () => {
  it.each([
    { name: 'first hit in row order', dots: [[5, 0, 9, 9, 9], [0, 1, 9, 9, 9]], sim: 90, region: undefined, want: { x: 5, y: 0 } },
    { name: 'similarity 100 finds nothing', dots: [[3, 3, 9, 9, 9]], sim: 100, region: undefined, want: null },
    { name: 'region skips earlier hits', dots: [[1, 1, 9, 9, 9], [6, 4, 9, 9, 9]], sim: 90, region: [2, 2, 8, 8], want: { x: 6, y: 4 } },
    { name: 'region end is exclusive', dots: [[6, 4, 9, 9, 9]], sim: 90, region: [0, 0, 6, 8], want: null },
    { name: 'region clamped to the canvas', dots: [[7, 7, 9, 9, 9]], sim: 90, region: [-5, -5, 99, 99], want: { x: 7, y: 7 } },
    { name: 'alpha plays no part', dots: [[2, 2, 9, 9, 9, 0]], sim: 90, region: undefined, want: { x: 2, y: 2 } },
  ] as const)('$name', ({ dots, sim, region, want }) => {
    const px = picture(8, 8, dots.map((d) => [...d]), [200, 200, 200, 255])
    expect(findColorIn(px, [9, 9, 9], sim, region)).toEqual(want)
  })
})

describe('multi-point search', () => {
  const anchor = [9, 9, 9] as const
  it.each([
    { name: 'offset outside the canvas rejects the candidate, the scan goes on', dots: [[0, 0, 9, 9, 9], [4, 4, 9, 9, 9], [2, 4, 50, 50, 50]], offsets: [[-2, 0, 50, 50, 50]], want: { x: 4, y: 4 } },
    { name: 'first failing offset rejects', dots: [[1, 1, 9, 9, 9], [2, 1, 50, 50, 50]], offsets: [[1, 0, 50, 50, 50], [0, 1, 70, 70, 70]], want: null },
    { name: 'all offsets pass', dots: [[1, 1, 9, 9, 9], [2, 1, 50, 50, 50], [1, 2, 70, 70, 70]], offsets: [[1, 0, 50, 50, 50], [0, 1, 70, 70, 70]], want: { x: 1, y: 1 } },
    { name: 'no offsets equals the single search', dots: [[3, 2, 9, 9, 9]], offsets: [], want: { x: 3, y: 2 } },
  ] as const)('$name', ({ dots, offsets, want }) => {
    const px = picture(6, 6, dots.map((d) => [...d]), [200, 200, 200, 255])
    expect(findMultiColorsIn(px, anchor, offsets, 95)).toEqual(want)
  })

  it('an offset point outside a given region still counts when it is on the canvas', () => {
    const px = picture(6, 6, [[3, 3, 9, 9, 9], [0, 0, 50, 50, 50]], [200, 200, 200, 255])
    expect(findMultiColorsIn(px, anchor, [[-3, -3, 50, 50, 50]], 95, [2, 2, 6, 6])).toEqual({ x: 3, y: 3 })
  })
})

describe('background removal and swap', () => {
  it('keeps pixels near any listed colour, blackens the rest with alpha kept', () => {
    const px = picture(3, 1, [[0, 0, 100, 100, 100, 255], [1, 0, 10, 200, 10, 77], [2, 0, 255, 0, 0, 9]])
    removeBackgroundIn(px.data, [{ r: 0, g: 0, b: 255 }, { r: 105, g: 100, b: 95 }], 90)
    expect(Array.from(px.data)).toEqual([100, 100, 100, 255, 0, 0, 0, 77, 0, 0, 0, 9])
  })

  it('with no colours every pixel turns black', () => {
    const px = picture(2, 1, [[0, 0, 5, 6, 7], [1, 0, 8, 9, 10, 3]])
    removeBackgroundIn(px.data, [], 60)
    expect(Array.from(px.data)).toEqual([0, 0, 0, 255, 0, 0, 0, 3])
  })

  it('swaps pure red and pure blue in one pass, alpha kept, others untouched', () => {
    const px = picture(3, 1, [[0, 0, 255, 0, 0, 10], [1, 0, 0, 0, 255, 20], [2, 0, 254, 0, 0, 30]])
    swapColorsIn(px.data, { r: 255, g: 0, b: 0 }, { r: 0, g: 0, b: 255 })
    expect(Array.from(px.data)).toEqual([0, 0, 255, 10, 255, 0, 0, 20, 254, 0, 0, 30])
  })
})

describe('helpers', () => {
  it.each([
    [[1, 2, 3, 4, 1, 2, 3, 4], true],
    [[1, 2, 3, 4, 1, 2, 3, 5], false],
    [[], true],
  ])('isSingleColor(%j) = %s', (bytes, want) => {
    expect(isSingleColor(new Uint8ClampedArray(bytes))).toBe(want)
  })

  it.each([
    [[0, 0, 0], '#000000'],
    [[255, 10, 171], '#ff0aab'],
  ])('rgbHex(%j) = %s', (rgb, want) => {
    expect(rgbHex(rgb[0], rgb[1], rgb[2])).toBe(want)
  })
})
