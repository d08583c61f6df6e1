import { beforeAll, describe, expect, it } from 'vitest'
import { runImageSearch, runOcr } from './imageSearches'
import type { CvModule } from './opencvModule'
import { FakeCanvas, filledCanvas } from './testing/fakeCanvas'
import { OPENCV_LOAD_LIMIT_MS, loadNodeOpenCv } from './testing/nodeOpenCv'
import { makeHarness, type Harness } from './testing/storeHarness'
import { recordingToasts } from '@ui/shell/testing/recordingToasts'

let cv: CvModule
beforeAll(async () => {
  cv = await loadNodeOpenCv()
}, OPENCV_LOAD_LIMIT_MS)

function toasts() {
  const { said, toast } = recordingToasts()
  return { seen: said, toast }
}

describe('OCR', () => {
  it.each([
    { name: 'no device', setup: (h: Harness) => (h.current.device = null), code: '', toast: ['warning OCR 需要连接设备'], log: 'OCR 未连接设备，无法执行 OCR' },
    { name: 'a device restored offline', setup: (h: Harness) => (h.phone.device.android = null), code: '', toast: ['warning OCR 需要连接设备'], log: 'OCR 未连接设备，无法执行 OCR' },
    { name: 'a device whose links closed', setup: (h: Harness) => (h.phone.device.onLine = false), code: '', toast: ['warning OCR 需要连接设备'], log: 'OCR 未连接设备，无法执行 OCR' },
    { name: 'a reply that is not a list', setup: (h: Harness) => (h.phone.ocrReply = { text: 'x' }), code: '// OCR 未识别到文本', toast: [], log: 'OCR 未识别到文本' },
    { name: 'an empty list', setup: (h: Harness) => (h.phone.ocrReply = []), code: '// OCR 未识别到文本', toast: [], log: 'OCR 未识别到文本' },
    { name: 'one text', setup: (h: Harness) => (h.phone.ocrReply = [{ x: 1, y: 2, text: 'a', qua: 90 }]), code: '// OCR 结果: 1 个文本', toast: [], log: 'OCR 识别到 1 个文本' },
  ])('$name', async ({ setup, code, toast: want, log }) => {
    const h = makeHarness(cv)
    setup(h)
    const { seen, toast } = toasts()
    await runOcr(h.store, 70, toast)
    expect(h.store.uiDisabled.codeText.split('\n')[0]).toBe(code)
    expect(seen).toEqual(want)
    expect(h.lines()).toContain(log)
  })

  it('a failing request logs and toasts', async () => {
    const h = makeHarness(cv)
    h.phone.device.android!.ocr.ocr = () => Promise.reject(new Error('请求超时: ocr'))
    const { seen, toast } = toasts()
    await runOcr(h.store, 60, toast)
    expect(seen).toEqual(['error OCR 失败: 请求超时: ocr'])
    expect(h.lines('error')).toEqual(['OCR 失败: 请求超时: ocr'])
  })
})

describe('image search', () => {
  async function withPicture() {
    const h = makeHarness(cv)
    const pic = filledCanvas(20, 10, [10, 10, 10, 255])
    for (let x = 12; x < 16; x++) pic.setPixel(x, 4, [250, 200, 100, 255])
    h.phone.screenshots.push(pic)
    await h.store.getScreenshot()
    return h
  }
  const template = () => {
    const t = filledCanvas(6, 3, [10, 10, 10, 255])
    for (let x = 1; x < 5; x++) t.setPixel(x, 1, [250, 200, 100, 255])
    return { canvas: t.asCanvas }
  }

  it.each([
    { name: 'no template', prep: () => {}, toast: ['warning 请先导入找图目标图'] },
    { name: 'no picture', prep: (h: Harness) => ((h.store.findImg = template()), (h.store.showImg = null)), toast: ['warning 请先载入主画布图片'] },
  ])('$name warns', async ({ prep, toast: want }) => {
    const h = await withPicture()
    prep(h)
    const { seen, toast } = toasts()
    await runImageSearch(h.store, h.store.cvTools, 60, toast)
    expect(seen).toEqual(want)
  })

  it('found: marks the place in lime and writes the found text; 150 finds nothing', async () => {
    const h = await withPicture()
    h.store.findImg = template()
    const { seen, toast } = toasts()
    await runImageSearch(h.store, h.store.cvTools, 60, toast)
    expect(h.store.uiDisabled.codeText.split('\n')[0]).toBe('// 找图结果: (14, 5) 相似度: 100.0%')
    const ctx = h.main.getContext('2d')
    expect(ctx.calls.filter((c) => c.op === 'strokeRect').map((c) => c.args.slice(0, 6))).toEqual([[11, 3, 6, 3, 'lime', 5]])
    await runImageSearch(h.store, h.store.cvTools, 150, toast)
    expect(h.store.uiDisabled.codeText).toBe('// 未找到匹配结果')
    expect(h.lines('warn')).toEqual(['找图 未找到匹配，相似度阈值: 150'])
    expect(seen).toEqual([])
  })

  it('a refused template logs and toasts its reason', async () => {
    const h = await withPicture()
    h.store.findImg = { canvas: new FakeCanvas(30, 5).asCanvas }
    const { seen, toast } = toasts()
    await runImageSearch(h.store, h.store.cvTools, 60, toast)
    expect(seen).toEqual(['error 找图失败: 模板图片(30x5)大于主图片(20x10)'])
    expect(h.lines('error')).toEqual(['找图 失败: 模板图片(30x5)大于主图片(20x10)'])
  })
})
