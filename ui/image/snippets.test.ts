import { describe, expect, it } from 'vitest'
import { parseSimilarity, canvasPoint, leftButtonChange } from './pointer'
import {
  cropCode,
  delBackgroundCode,
  findMultiColorsLine,
  imageSearchFoundText,
  ocrLines,
  ocrText,
  swapColorCode,
} from './snippets'

describe('snippet lines', () => {
  it.each([
    [cropCode(10, 20, 100, 50), 'await android.openCv.drawImg(10, 20, 100, 50)'],
    [delBackgroundCode(85.5, [{ r: 0, g: 15, b: 255 }]), 'await android.openCv.delBackground(85.5, "#000fff")'],
    [swapColorCode({ r: 255, g: 0, b: 0 }, { r: 1, g: 2, b: 171 }), 'await android.openCv.swapColor("#ff0000", "#0102ab")'],
    [
      findMultiColorsLine([1, 2, 3], [[-1, 4, 5, 6, 7], [2, 0, 8, 9, 10]], 60),
      'let point = await android.openCv.findMultiColors(imageId, [1,2,3], [[-1,4,5,6,7], [2,0,8,9,10]], 60)',
    ],
  ])('%s', (got, want) => {
    expect(got).toBe(want)
  })

  it('image search text', () => {
    const text = imageSearchFoundText({ x1: 10, y1: 20, x2: 15, y2: 29, x: 13, y: 25, qua: 98.76 }, 60)
    expect(text.split('\n').slice(0, 2)).toEqual(['// 找图结果: (13, 25) 相似度: 98.8%', '// 区域: (10, 20) - (15, 29)'])
    expect(text.split('\n')[4]).toBe('  qua: 60')
    expect(text.endsWith('}')).toBe(true)
  })
})

describe('OCR text', () => {
  const hostile = ['a"b', 'c\\d', 'line\nalert(1)', 'cr\rx', 'ls\u2028y', 'ps\u2029z']

  it('writes each text as one comment line, whatever it holds', () => {
    const text = ocrText(ocrLines(hostile.map((t, i) => ({ x: i, y: 2, text: t, qua: 90 }))), 70)
    const lines = text.split(/\r\n|[\n\r\u2028\u2029]/)
    expect(lines).toEqual([
      '// OCR 结果: 6 个文本',
      '// [0,2] "a\\"b" (90%)',
      '// [1,2] "c\\\\d" (90%)',
      '// [2,2] "line\\nalert(1)" (90%)',
      '// [3,2] "cr\\rx" (90%)',
      '// [4,2] "ls\\u2028y" (90%)',
      '// [5,2] "ps\\u2029z" (90%)',
      '',
      'const results = await android.ocr.ocr(70)',
      'for (const r of results) {',
      '  console.log(r.text, r.x, r.y)',
      '}',
    ])
    // The literals read back as the phone's texts.
    expect(lines.slice(1, 7).map((l) => JSON.parse(l.slice(l.indexOf(' "') + 1, l.lastIndexOf(' ('))))).toEqual(hostile)
  })

  it.each([
    [null, []],
    [{ text: 'x' }, []],
    ['[1]', []],
    [[{ x: '5', y: '1e1', text: 7, qua: '9;alert(1)' }], [{ x: 5, y: 10, text: '7', qua: Number.NaN }]],
  ])('reply %j reads as %j', (reply, want) => {
    expect(ocrLines(reply)).toEqual(want)
  })
})

describe('page input', () => {
  it.each([
    ['', 60],
    ['0', 60],
    ['abc', 60],
    ['Infinity', 60],
    ['1e999', 60],
    ['NaN', 60],
    [' 85 ', 85],
    ['150', 150],
    ['-3.5', -3.5],
  ])('similarity %j → %d', (text, want) => {
    expect(parseSimilarity(text)).toBe(want)
  })

  it.each([
    { at: [100, 50], rect: { left: 0, top: 0, width: 200, height: 100 }, size: [400, 200], want: { x: 200, y: 100 } },
    { at: [10.25, 10.25], rect: { left: 10, top: 10, width: 100, height: 100 }, size: [200, 200], want: { x: 1, y: 1 } },
    { at: [10.2, 10.2], rect: { left: 10, top: 10, width: 100, height: 100 }, size: [200, 200], want: { x: 0, y: 0 } },
    { at: [310, 5], rect: { left: 10, top: 10, width: 300, height: 600 }, size: [300, 600], want: { x: 300, y: -5 } },
  ])('pointer $at on $rect → $want', ({ at, rect, size, want }) => {
    expect(canvasPoint(at[0], at[1], rect, size[0], size[1])).toEqual(want)
  })

  // Pointer events report a press or release made while another button is held as a move.
  it.each([
    { type: 'pointermove', button: -1, buttons: 1, want: null }, // dragging with the left held
    { type: 'pointermove', button: 0, buttons: 2, want: 'up' }, // left released, right still held
    { type: 'pointermove', button: 0, buttons: 3, want: 'down' }, // left pressed while the right is held
    { type: 'pointermove', button: 2, buttons: 3, want: null }, // the right pressed during a left drag
    { type: 'pointerup', button: 0, buttons: 0, want: null }, // a plain release goes to the up handler
  ])('$type button $button buttons $buttons → $want', ({ want, ...event }) => {
    expect(leftButtonChange(event)).toBe(want)
  })
})
