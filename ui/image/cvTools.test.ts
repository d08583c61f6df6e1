import { readFileSync } from 'node:fs'
import { beforeAll, describe, expect, it } from 'vitest'
import { CvTools, cvError } from './cvTools'
import type { CvModule } from './opencvModule'
import { FakeCanvas, fakeCanvasFactory, filledCanvas } from './testing/fakeCanvas'
import { OPENCV_LOAD_LIMIT_MS, countingOpenCv, loadNodeOpenCv, type MatCounter } from './testing/nodeOpenCv'

// Fixtures and the results Debian's OpenCV 4.6 gives for them single-threaded
// (tools/cv-fixtures/make-cv-fixtures.cpp).
const fixtureDir = new URL('../../tests/fixtures/image/', import.meta.url)
const fixture = (name: string) => new Uint8Array(readFileSync(new URL(name, fixtureDir)))
const values = JSON.parse(readFileSync(new URL('values.json', fixtureDir), 'utf8'))

let cv: CvModule
let counter: MatCounter
let tools: CvTools

beforeAll(async () => {
  cv = await loadNodeOpenCv()
  counter = countingOpenCv(cv)
  tools = new CvTools(async () => counter.cv, fakeCanvasFactory)
  await tools.init()
}, OPENCV_LOAD_LIMIT_MS)

const pattern = () => new FakeCanvas(values.width, values.height, fixture('pattern.rgba'))
const channel = (c: FakeCanvas, k: number) => c.pixels.filter((_, i) => i % 4 === k)

describe('OpenCV operations against native OpenCV', () => {
  it('grey equals native grey and is opaque', () => {
    const c = pattern()
    tools.cvtColor(c.asCanvas)
    const grey = fixture('pattern.grey')
    for (const k of [0, 1, 2]) expect(Array.from(channel(c, k))).toEqual(Array.from(grey))
    expect(channel(c, 3).every((a) => a === 255)).toBe(true)
  })

  it('adaptive threshold (51, 3) equals native and holds only 0 and 255', () => {
    const c = pattern()
    tools.binaryThreshold(c.asCanvas)
    expect(Array.from(channel(c, 0))).toEqual(Array.from(fixture('pattern.threshold')))
    expect(new Set(channel(c, 0))).toEqual(new Set([0, 255]))
    expect(channel(c, 3).every((a) => a === 255)).toBe(true)
  })

  it('grey of pure red is 76', () => {
    const c = filledCanvas(3, 2, [255, 0, 0, 0])
    tools.cvtColor(c.asCanvas)
    expect(c.pixel(2, 1)).toEqual([76, 76, 76, 255])
  })

  it.each([
    { name: 'cut', threshold: 60 },
    { name: 'disturbed', threshold: 60 },
  ])('template $name: place and score as native', ({ name, threshold }) => {
    const v = values[name]
    const templ = new FakeCanvas(v.width, v.height, fixture(`${name}.rgba`))
    const match = tools.findImg(pattern().asCanvas, templ.asCanvas, threshold)
    expect(match).not.toBeNull()
    expect(match).toMatchObject({ x1: v.x1, y1: v.y1, x2: v.x1 + v.width, y2: v.y1 + v.height })
    expect(match!.qua).toBeCloseTo(v.score * 100, 3)
  })

  it('an exact cut scores 100 at its place; odd width rounds the centre up', () => {
    const templ = new FakeCanvas(values.cut.width, values.cut.height, fixture('cut.rgba'))
    const match = tools.findImg(pattern().asCanvas, templ.asCanvas, 99.9)!
    expect(match.qua).toBeCloseTo(100, 4)
    // 12 × 9 at (20, 15): x = 20 + 6, y = 15 + 4.5 rounded up.
    expect([match.x, match.y]).toEqual([26, 20])
  })

  it('a score under the threshold gives none', () => {
    const templ = new FakeCanvas(values.disturbed.width, values.disturbed.height, fixture('disturbed.rgba'))
    const need = values.disturbed.score * 100 + 0.01
    expect(tools.findImg(pattern().asCanvas, templ.asCanvas, need)).toBeNull()
  })

  it.each([
    { name: 'larger in both directions', tw: 70, th: 50, want: '模板图片(70x50)大于主图片(64x48)' },
    { name: 'wider only', tw: 65, th: 4, want: '模板图片(65x4)大于主图片(64x48)' },
    { name: 'empty', tw: 0, th: 5, want: '模板图片为空' },
    { name: 'one colour', tw: 8, th: 8, want: '模板图片颜色单一，无法找图' },
  ])('refuses a template $name before any matrix exists', ({ tw, th, want }) => {
    const made = counter.made
    const templ = filledCanvas(tw, th, [40, 80, 120, 255])
    expect(() => tools.findImg(pattern().asCanvas, templ.asCanvas, 10)).toThrow(want)
    expect(counter.made).toBe(made)
  })

  it('lists several matches best first, none twice', () => {
    const c = filledCanvas(40, 20, [0, 0, 0, 255])
    const mark = (x0: number) => {
      for (let y = 5; y < 9; y++) for (let x = x0; x < x0 + 4; x++) c.setPixel(x, y, [255, 255, 255, 255])
    }
    mark(3)
    mark(25)
    const templ = filledCanvas(6, 6, [0, 0, 0, 255])
    for (let y = 1; y < 5; y++) for (let x = 1; x < 5; x++) templ.setPixel(x, y, [255, 255, 255, 255])
    const found = tools.findImgAll(c.asCanvas, templ.asCanvas, 90)
    expect(found.map((m) => [m.x1, m.y1]).sort()).toEqual([[2, 4], [24, 4]])
  })
})

describe('matrix lifetimes', () => {
  it('every matrix made is deleted, over passing and failing calls', () => {
    const before = { made: counter.made, deleted: counter.deleted }
    const templ = new FakeCanvas(values.cut.width, values.cut.height, fixture('cut.rgba'))
    tools.cvtColor(pattern().asCanvas)
    tools.binaryThreshold(pattern().asCanvas)
    tools.findImg(pattern().asCanvas, templ.asCanvas, 50)
    tools.findImgAll(pattern().asCanvas, templ.asCanvas, 50)
    // A failing OpenCV call: a zero-sized picture makes cvtColor throw inside the WASM.
    const empty = { data: new Uint8ClampedArray(0), width: 0, height: 0 }
    const failing = { width: 0, height: 0, getContext: () => ({ getImageData: () => empty, putImageData() {} }) }
    expect(() => tools.cvtColor(failing as never)).toThrow(/OpenCV 内部错误（\d+）/)
    expect(counter.made - before.made).toBeGreaterThan(8)
    expect(counter.deleted - before.deleted).toBe(counter.made - before.made)
  })

  it('a numeric throw becomes a readable error, others pass through', () => {
    expect(cvError(2191120).message).toBe('OpenCV 内部错误（2191120）')
    const err = new Error('x')
    expect(cvError(err)).toBe(err)
  })
})

describe('colour operations on a canvas', () => {
  it('findColor and findMultiColors read the canvas once and find the anchor', () => {
    const c = filledCanvas(5, 5, [10, 10, 10, 255])
    c.setPixel(2, 3, [200, 0, 0, 255])
    c.setPixel(4, 3, [0, 200, 0, 255])
    expect(tools.findColor(c.asCanvas, [200, 0, 0], 95)).toEqual({ x: 2, y: 3 })
    expect(tools.findMultiColors(c.asCanvas, [200, 0, 0], [[2, 0, 0, 200, 0]], 95)).toEqual({ x: 2, y: 3 })
    expect(tools.findMultiColors(c.asCanvas, [200, 0, 0], [[3, 0, 0, 200, 0]], 95)).toBeNull()
  })

  it('delBackground and swapColor change the canvas in place', () => {
    const c = filledCanvas(2, 1, [255, 0, 0, 200])
    c.setPixel(1, 0, [1, 2, 3, 100])
    tools.swapColor(c.asCanvas, { r: 255, g: 0, b: 0 }, { r: 0, g: 0, b: 255 })
    expect(c.pixel(0, 0)).toEqual([0, 0, 255, 200])
    tools.delBackground(c.asCanvas, [{ r: 0, g: 0, b: 250 }], 90)
    expect([c.pixel(0, 0), c.pixel(1, 0)]).toEqual([[0, 0, 255, 200], [0, 0, 0, 100]])
  })

  it('drawImg copies a rectangle, transparent black beyond the edge, source unchanged', () => {
    const c = filledCanvas(4, 3, [9, 8, 7, 255])
    const copy = tools.drawImg(c.asCanvas, 2, 1, 4, 2) as unknown as FakeCanvas
    expect([copy.width, copy.height]).toEqual([4, 2])
    expect([copy.pixel(1, 0), copy.pixel(2, 0), copy.pixel(3, 1)]).toEqual([[9, 8, 7, 255], [0, 0, 0, 0], [0, 0, 0, 0]])
    expect(c.pixel(3, 2)).toEqual([9, 8, 7, 255])
  })

  it('asks for a read-often context on every canvas it touches', () => {
    const c = filledCanvas(2, 2, [1, 1, 1, 255])
    tools.findColor(c.asCanvas, [1, 1, 1], 90)
    expect(c.contextOptions[0]).toEqual({ willReadFrequently: true })
  })
})

describe('readiness', () => {
  it('init waits for the loader and sets ready; operations before that fail clearly', async () => {
    let release!: (m: CvModule) => void
    const waiting = new CvTools(() => new Promise((r) => (release = r)), fakeCanvasFactory)
    expect(() => waiting.cvtColor(filledCanvas(1, 1, [0, 0, 0, 255]).asCanvas)).toThrow('OpenCV 尚未加载完成')
    const done = waiting.init()
    expect(waiting.isReady()).toBe(false)
    release(cv)
    await done
    expect(waiting.isReady()).toBe(true)
  })
})
