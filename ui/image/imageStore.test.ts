import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'
import { viewCanvas } from './canvas2d'
import { CvTools } from './cvTools'
import { screenDimension } from './imageStore'
import type { CvModule } from './opencvModule'
import { FakeCanvas, FakeContext2D, fakeCanvasFactory, filledCanvas } from './testing/fakeCanvas'
import { OPENCV_LOAD_LIMIT_MS, loadNodeOpenCv } from './testing/nodeOpenCv'
import { encodeFakeImage, makeHarness, type Harness } from './testing/storeHarness'

let cv: CvModule
beforeAll(async () => {
  cv = await loadNodeOpenCv()
}, OPENCV_LOAD_LIMIT_MS)

const ctxOf = (c: FakeCanvas) => c.getContext('2d') as FakeContext2D
const flags = (h: Harness) => ({
  edits: h.store.uiDisabled.bt_cvtColor,
  back: h.store.uiDisabled.bt_lastImg,
  next: h.store.uiDisabled.bt_nextImg,
})

type Step = 'shot' | 'grey' | 'threshold' | 'back' | 'next' | 'swap'
async function run(h: Harness, steps: Step[]) {
  for (const step of steps) {
    if (step === 'shot') await h.store.getScreenshot()
    else if (step === 'grey') await h.store.cvtColor()
    else if (step === 'threshold') await h.store.binaryThreshold()
    else if (step === 'swap') await h.store.swapColors({ r: 10, g: 20, b: 30 }, { r: 1, g: 2, b: 3 })
    else if (step === 'back') h.store.lastImage()
    else h.store.nextImage()
  }
}

describe('history', () => {
  it.each([
    { steps: [] as Step[], chain: '', code: '', index: 0, flags: { edits: true, back: true, next: true } },
    {
      steps: ['shot'] as Step[],
      chain: '截图',
      code: 'await android.image.getImageBuf()\n',
      index: 0,
      flags: { edits: false, back: true, next: true },
    },
    {
      steps: ['shot', 'grey', 'back', 'threshold'] as Step[],
      chain: '截图 → 二值化',
      code: 'await android.image.getImageBuf()\nawait android.openCv.binaryThreshold()\n',
      index: 1,
      flags: { edits: false, back: false, next: true },
    },
    {
      steps: ['shot', 'grey', 'threshold', 'back', 'back'] as Step[],
      chain: '截图 → 灰度 → 二值化',
      code: 'await android.image.getImageBuf()\nawait android.openCv.cvtColor()\nawait android.openCv.binaryThreshold()\n',
      index: 0,
      flags: { edits: false, back: true, next: false },
    },
    {
      steps: ['shot', 'grey', 'threshold', 'back', 'next', 'next'] as Step[],
      chain: '截图 → 灰度 → 二值化',
      code: 'await android.image.getImageBuf()\nawait android.openCv.cvtColor()\nawait android.openCv.binaryThreshold()\n',
      index: 2,
      flags: { edits: false, back: false, next: true },
    },
  ])('$steps → $chain', async ({ steps, chain, code, index, flags: want }) => {
    const h = makeHarness(cv)
    await run(h, steps)
    expect(h.store.getHistoryChain()).toBe(chain)
    expect(h.store.uiDisabled.codeText).toBe(code)
    expect(h.store.showImgIndex).toBe(index)
    expect(flags(h)).toEqual(want)
  })

  it('back shows the earlier picture on the main canvas and logs it', async () => {
    const h = makeHarness(cv)
    h.phone.screenshots.push(filledCanvas(2, 2, [255, 0, 0, 255]))
    await run(h, ['shot', 'grey', 'back'])
    expect(h.main.pixel(1, 1)).toEqual([255, 0, 0, 255])
    expect(h.lines('info')).toContain('历史 回退到: 截图')
    await run(h, ['next'])
    expect(h.main.pixel(1, 1)).toEqual([76, 76, 76, 255])
    expect(h.lines('info')).toContain('历史 前进到: 灰度')
  })

  it('over the byte budget the oldest pictures go, words and lines stay, back stops at the oldest kept', async () => {
    // Each 4 × 3 picture holds 48 bytes; 100 bytes keep two of them.
    const h = makeHarness(cv, { historyBudgetBytes: 100 })
    await run(h, ['shot', 'grey', 'threshold', 'swap'])
    const history = h.store.showImgHistory
    expect(history.map((s) => [s.desc, s.img !== null])).toEqual([
      ['截图', false],
      ['灰度', false],
      ['二值化', true],
      ['反转', true],
    ])
    expect(h.store.getHistoryChain()).toBe('截图 → 灰度 → 二值化 → 反转')
    expect(h.store.uiDisabled.codeText.split('\n')).toHaveLength(5)
    expect(h.lines('warn')).toEqual([
      '历史 历史图片超过 0 MB，已释放最早 1 步的图片（步骤与代码保留）',
      '历史 历史图片超过 0 MB，已释放最早 1 步的图片（步骤与代码保留）',
    ])
    h.store.lastImage()
    expect(h.store.showImgIndex).toBe(2)
    expect(h.store.uiDisabled.bt_lastImg).toBe(true)
    h.store.lastImage()
    expect(h.store.showImgIndex).toBe(2)
  })

  it('the dropped redo tail releases its pictures', async () => {
    const h = makeHarness(cv)
    await run(h, ['shot', 'grey', 'back'])
    const dropped = h.store.showImgHistory[1]
    await run(h, ['threshold'])
    expect(dropped.img).toBeNull()
  })
})

describe('screenshot', () => {
  it('no current device logs and changes nothing', async () => {
    const h = makeHarness(cv)
    h.current.device = null
    await h.store.getScreenshot()
    expect(h.lines('error')).toEqual(['截图 未选择设备'])
    expect(h.store.showImg).toBeNull()
  })

  it('a failing request keeps picture and history, but the screen size read before it', async () => {
    const h = makeHarness(cv)
    await h.store.getScreenshot()
    const before = h.store.showImg
    h.phone.failures = 1
    h.phone.info = { screenWidth: 720, screenHeight: 1600 }
    await h.store.getScreenshot()
    expect(h.lines('error')).toEqual(['截图 截图失败: 请求超时: image'])
    expect(h.store.showImg).toBe(before)
    expect(h.store.getHistoryChain()).toBe('截图')
    expect([h.store.screenWidth, h.store.screenHeight]).toEqual([720, 1600])
  })

  it('reads the device object at each call (a relink replaces it)', async () => {
    const h = makeHarness(cv)
    const device = h.phone.device
    const first = device.android
    device.android = null
    await h.store.getScreenshot()
    expect(h.lines('error')).toEqual(['截图 截图失败: 设备未连接'])
    device.android = first
    await h.store.getScreenshot()
    expect(h.lines('info')).toContain('截图 截图成功')
  })

  it('makes new processors when the current device changes', () => {
    const h = makeHarness(cv)
    const a = h.store.getProcessors(h.phone.device).imageProcessor
    expect(h.store.getProcessors(h.phone.device).imageProcessor).toBe(a)
    const other = { android: h.phone.device.android }
    expect(h.store.getProcessors(other).imageProcessor).not.toBe(a)
  })

  it.each([
    ['1080', 1080],
    [720, 720],
    [-5, 0],
    [Infinity, 0],
    ['abc', 0],
    [undefined, 0],
  ])('screen dimension %j → %d', (value, want) => {
    expect(screenDimension(value)).toBe(want)
  })
})

describe('files', () => {
  it('loads a picture file as a step and keeps the picture when a file is not one', async () => {
    const h = makeHarness(cv)
    h.files.set('/p/a.png', encodeFakeImage(filledCanvas(5, 4, [1, 2, 3, 255])))
    h.files.set('/p/bad.png', new Uint8Array([1, 2, 3]))
    h.dialog.open = '/p/a.png'
    await h.store.loadImage()
    expect([h.main.width, h.main.height, h.store.getHistoryChain()]).toEqual([5, 4, '导入图片'])
    expect(h.store.uiDisabled.codeText).toBe('// 导入本地图片\n')
    h.dialog.open = '/p/bad.png'
    await h.store.loadImage()
    h.dialog.open = '/p/missing.png'
    await h.store.loadImage()
    h.dialog.open = null
    await h.store.loadImage()
    expect(h.lines('error')).toEqual(['导入图片 图片加载失败', '导入图片 失败: 文件不存在: /p/missing.png'])
    expect(h.store.getHistoryChain()).toBe('导入图片')
  })

  it('a template path with back-slashes names its last part; a bad or missing file keeps the old template and its name', async () => {
    const h = makeHarness(cv)
    expect(h.store.uiDisabled.findImgFileName).toBe('未选择图片')
    h.files.set('C:\\pics\\t.png', encodeFakeImage(filledCanvas(3, 2, [9, 9, 9, 255])))
    h.dialog.open = 'C:\\pics\\t.png'
    await h.store.loadFindImage()
    expect(h.store.uiDisabled.findImgFileName).toBe('t.png')
    const kept = h.store.findImg
    h.files.set('D:\\x\\y.bin', new Uint8Array([0]))
    for (const path of ['D:\\x\\y.bin', '/p/missing.png']) {
      h.dialog.open = path
      await h.store.loadFindImage()
      expect(h.store.uiDisabled.findImgFileName, path).toBe('t.png')
      expect(h.store.findImg, path).toBe(kept)
    }
    expect(h.lines('error')).toEqual(['导入找图 图片加载失败', '导入找图 失败: 文件不存在: /p/missing.png'])
    expect(h.lines()).toContain('导入找图 t.png (3x2)')
    expect(h.store.showImgHistory).toHaveLength(0)
  })

  it('saves the main canvas as shown; an encoder giving nothing fails with its own text', async () => {
    const h = makeHarness(cv)
    await h.store.getScreenshot()
    h.dialog.save = '/out/a.png'
    await h.store.saveCanvasAsFile()
    expect(Array.from(h.written.get('/out/a.png')!)).toEqual(Array.from(h.main.pixels))
    h.main.blobFails = true
    h.dialog.save = '/out/b.png'
    await h.store.saveCanvasAsFile()
    expect(h.written.has('/out/b.png')).toBe(false)
    expect(h.lines()).toEqual(expect.arrayContaining(['保存 图片已保存: /out/a.png', '保存 失败: 图片编码失败']))
  })
})

describe('edits', () => {
  it('background removal and swap write their step lines and logs', async () => {
    const h = makeHarness(cv)
    await h.store.getScreenshot()
    await h.store.delBackground([[10, 20, 30], [255, 0, 171]], 90)
    await h.store.swapColors({ r: 10, g: 20, b: 30 }, { r: 0, g: 0, b: 255 })
    expect(h.store.uiDisabled.codeText.split('\n').slice(1, 3)).toEqual([
      'await android.openCv.delBackground(90, "#0a141e,#ff00ab")',
      'await android.openCv.swapColor("#0a141e", "#0000ff")',
    ])
    expect(h.lines('info')).toEqual(
      expect.arrayContaining(['去背景 完成，颜色数: 2，相似度: 90', '反转 完成: rgb(10,20,30) <-> rgb(0,0,255)']),
    )
    expect(h.main.pixel(0, 0)).toEqual([0, 0, 255, 255])
  })

  it('an OpenCV failure logs and leaves the history', async () => {
    const h = makeHarness(cv)
    await h.store.getScreenshot()
    h.main.width = 0
    await h.store.cvtColor()
    expect(h.lines('error')[0]).toMatch(/^图像处理 灰度化失败: /)
    expect(h.store.getHistoryChain()).toBe('截图')
  })

  it('an edit whose copy cannot be made leaves the main canvas showing the current step', async () => {
    const h = makeHarness(cv, {
      makeCanvas: () => {
        throw new RangeError('Out of memory')
      },
    })
    h.phone.screenshots.push(filledCanvas(2, 2, [255, 0, 0, 255]))
    await h.store.getScreenshot()
    await h.store.cvtColor()
    expect(h.lines('error')).toEqual(['图像处理 灰度化失败: Out of memory'])
    expect([h.store.getHistoryChain(), h.main.pixel(1, 1)]).toEqual(['截图', [255, 0, 0, 255]])
  })
})

describe('crop', () => {
  async function cropping(h: Harness) {
    h.phone.screenshots.push(filledCanvas(200, 100, [50, 60, 70, 255]))
    await h.store.getScreenshot()
    h.store.startCutting()
  }

  it.each([
    { name: 'left-to-right', down: [10, 20], up: [110, 70] },
    { name: 'right-to-left, bottom-up', down: [110, 70], up: [10, 20] },
  ])('a $name drag cuts the same rectangle', async ({ down, up }) => {
    const h = makeHarness(cv)
    await cropping(h)
    h.store.onCanvasMouseDown(down[0], down[1])
    h.store.onCanvasMouseMove2(60, 40)
    h.store.onCanvasMouseUp(up[0], up[1])
    expect([h.main.width, h.main.height, h.store.isCutting]).toEqual([100, 50, false])
    expect(h.store.uiDisabled.codeText).toContain('await android.openCv.drawImg(10, 20, 100, 50)\n')
    expect(h.lines('info')).toContain('剪裁 完成: 100x50 (从 10,20)')
  })

  it('the dashed rectangle follows the zoom setting and is drawn over the backup', async () => {
    const h = makeHarness(cv)
    await cropping(h)
    h.store.onCanvasMouseDown(30, 30)
    h.store.onCanvasMouseMove2(10, 5)
    h.store.uiDisabled.shuofang = false
    h.store.onCanvasMouseMove2(40, 50)
    const rects = ctxOf(h.main).calls.filter((c) => c.op === 'strokeRect').map((c) => c.args)
    expect(rects).toEqual([
      [10, 5, 20, 25, 'red', 5, [12, 6]],
      [30, 30, 10, 20, 'red', 2, [6, 3]],
    ])
    expect(ctxOf(h.main).lineWidth).toBe(1)
  })

  it('a drag beyond the picture gives transparent black there', async () => {
    const h = makeHarness(cv)
    await cropping(h)
    h.store.onCanvasMouseDown(190, 90)
    h.store.onCanvasMouseUp(210, 110)
    expect([h.main.pixel(5, 5), h.main.pixel(15, 15)]).toEqual([[50, 60, 70, 255], [0, 0, 0, 0]])
  })

  it.each([
    { name: 'a 1-pixel-wide drag cancels', act: (h: Harness) => (h.store.onCanvasMouseDown(10, 10), h.store.onCanvasMouseUp(11, 50)) },
    { name: 'a new screenshot ends crop mode', act: (h: Harness) => h.store.getScreenshot() },
    { name: 'an edit ends crop mode', act: (h: Harness) => h.store.cvtColor() },
    { name: 'back ends crop mode', act: async (h: Harness) => (await h.store.cvtColor(), h.store.startCutting(), h.store.lastImage()) },
  ])('$name with "剪裁已取消"', async ({ act }) => {
    const h = makeHarness(cv)
    await cropping(h)
    await act(h)
    expect(h.store.isCutting).toBe(false)
    expect(h.store.cutImageDataBackup).toBeNull()
    expect(h.lines('info')).toContain('剪裁 剪裁已取消')
    // The next drag does not paste an old picture's backup.
    const before = h.store.getHistoryChain()
    h.store.onCanvasMouseDown(0, 0)
    h.store.onCanvasMouseUp(50, 50)
    expect(h.store.getHistoryChain()).toBe(before)
  })

  it('only the left release ends a left-button drag', async () => {
    const h = makeHarness(cv)
    await cropping(h)
    h.store.onCanvasMouseDown(10, 10)
    h.store.onCanvasMouseUp(40, 40, 2)
    expect([h.store.isCutting, h.store.jiancaiState.mouseState]).toEqual([true, 2])
    h.store.onCanvasMouseUp(40, 40, 0)
    expect([h.store.isCutting, h.main.width]).toEqual([false, 30])
  })

  it('a crop that cannot allocate logs the failure and leaves crop mode', async () => {
    const tools = new CvTools(async () => cv, fakeCanvasFactory)
    tools.drawImg = () => {
      throw new RangeError('Out of memory')
    }
    const h = makeHarness(cv, { cvTools: tools })
    await cropping(h)
    h.store.onCanvasMouseDown(0, 0)
    h.store.onCanvasMouseUp(50, 50)
    expect(h.lines('error')).toEqual(['剪裁 失败: Out of memory'])
    expect([h.store.isCutting, h.main.width, h.store.getHistoryChain()]).toEqual([false, 200, '截图'])
  })
})

describe('current point and colours', () => {
  async function withPicture() {
    const h = makeHarness(cv)
    const pic = filledCanvas(4, 3, [10, 20, 30, 255])
    pic.setPixel(3, 2, [200, 100, 50, 9])
    pic.setPixel(0, 0, [1, 2, 3, 255])
    h.phone.screenshots.push(pic)
    await h.store.getScreenshot()
    return h
  }

  it.each([
    { name: 'move inside', act: 'move', at: [3, 2], rgb: '200,100,50' },
    { name: 'move outside clamps to the edge', act: 'move', at: [9, 9], rgb: '200,100,50' },
    { name: 'move left of the picture', act: 'move', at: [-4, -1], rgb: '1,2,3' },
    { name: 'right-click outside reads black', act: 'right', at: [9, 9], rgb: '0,0,0' },
    { name: 'right-click inside', act: 'right', at: [0, 0], rgb: '1,2,3' },
  ])('$name', async ({ act, at, rgb }) => {
    const h = await withPicture()
    if (act === 'move') h.store.onCanvasMouseMove2(at[0], at[1])
    else h.store.onCanvasRightClick(at[0], at[1])
    expect([h.store.maxImgX, h.store.maxImgY, h.store.maxImgRgb]).toEqual([at[0], at[1], rgb])
  })

  it('keeps duplicates, deletes only the named positions once each, highest first', async () => {
    const h = await withPicture()
    h.store.onCanvasRightClick(0, 0)
    h.store.addColorFromCurrent()
    h.store.addColorFromCurrent()
    h.store.onCanvasRightClick(3, 2)
    h.store.addColorFromCurrent()
    h.store.onCanvasRightClick(1, 1)
    h.store.addColorFromCurrent()
    expect(h.store.uiDisabled.colorList.map((c) => c.xy)).toEqual(['0,0', '0,0', '3,2', '1,1'])
    expect(h.store.getCurrentColorHex()).toBe('#0a141e')
    h.store.deleteColorByIndices([2, 2, 0.5, 7, -1, 0])
    expect(h.store.uiDisabled.colorList.map((c) => c.xy)).toEqual(['0,0', '1,1'])
    expect(h.lines('info')).toContain('颜色 删除了 6 个颜色')
    h.store.clearColors()
    expect(h.store.uiDisabled.colorList).toEqual([])
  })

  it('colour search: one colour marks the hit and appends its line; none found keeps the marks', async () => {
    const h = await withPicture()
    expect(await h.store.findColor(90)).toBeNull()
    h.store.onCanvasRightClick(3, 2)
    h.store.addColorFromCurrent()
    expect(await h.store.findColor(90)).toEqual({ x: 3, y: 2 })
    const fills = ctxOf(h.main).calls.filter((c) => c.op === 'fillRect')
    expect(fills.at(-1)!.args).toEqual([1, 0, 5, 5, 'red'])
    h.store.clearColors()
    h.store.onCanvasRightClick(9, 9)
    h.store.addColorFromCurrent()
    expect(await h.store.findColor(100)).toBeNull()
    expect(h.store.uiDisabled.codeText.split('\n').slice(1)).toEqual([
      'let point = await android.openCv.findColor(imageId, [200,100,50], 90)',
      'let point = await android.openCv.findColor(imageId, [0,0,0], 100)',
      '',
    ])
    expect(h.lines('info')).toEqual(expect.arrayContaining(['找色 找到匹配点 (3, 2)', '找色 未找到匹配点']))
  })

  it('colour search with several colours uses offsets from the first entry', async () => {
    const h = await withPicture()
    h.store.onCanvasRightClick(0, 0)
    h.store.addColorFromCurrent()
    h.store.onCanvasRightClick(3, 2)
    h.store.addColorFromCurrent()
    expect(await h.store.findColor(95)).toEqual({ x: 0, y: 0 })
    expect(h.store.uiDisabled.codeText).toContain(
      'let point = await android.openCv.findMultiColors(imageId, [1,2,3], [[3,2,200,100,50]], 95)\n',
    )
    const fills = ctxOf(h.main).calls.filter((c) => c.op === 'fillRect').slice(-2)
    expect(fills.map((c) => c.args)).toEqual([
      [-2, -2, 5, 5, 'red'],
      [2, 1, 3, 3, 'blue'],
    ])
    expect(h.lines('info')).toContain('找色 多点匹配成功 (0, 0)')
  })
})

describe('magnifier', () => {
  async function magnified(box: { clientWidth: number; clientHeight: number } | null) {
    const h = makeHarness(cv)
    const pic = new FakeCanvas(30, 20)
    for (let y = 0; y < 20; y++) for (let x = 0; x < 30; x++) pic.setPixel(x, y, [x, y, 100, 255])
    h.phone.screenshots.push(pic)
    await h.store.getScreenshot()
    const lens = new FakeCanvas(1, 1)
    lens.parentElement = box
    h.store.initFangdaCanvas(lens.asCanvas)
    return { h, lens, ctx: ctxOf(lens) }
  }

  it.each([
    { box: null, size: [190, 190] },
    { box: { clientWidth: 10, clientHeight: 300 }, size: [190, 190] },
    { box: { clientWidth: 280, clientHeight: 280 }, size: [280, 280] },
  ])('box $box gives a $size canvas', async ({ box, size }) => {
    const { lens, h } = await magnified(box)
    expect([lens.width, lens.height]).toEqual(size)
    expect(() => h.store.onCanvasMouseMove2(3, 3)).not.toThrow()
  })

  // The middle pixel of a cell, and a grid pixel beside it (the fake draws no strokes).
  const cellColour = (lens: FakeCanvas, c: number, r: number) => lens.pixel(10 * c + 5, 10 * r + 5)

  it('at (0, 0) the window starts at the corner and the centre cell shows (hc, hr)', async () => {
    // 190 × 190: 18 columns and rows, centre cell (9, 9).
    const { h, ctx, lens } = await magnified(null)
    h.store.onCanvasMouseMove2(0, 0)
    expect(cellColour(lens, 9, 9)).toEqual([9, 9, 100, 255])
    expect(cellColour(lens, 0, 0)).toEqual([0, 0, 100, 255])
    expect([lens.pixel(10 * 9, 95), lens.pixel(10 * 9 + 1, 10 * 9 + 1)]).toEqual([[0, 0, 0, 0], [9, 9, 100, 255]])
    const cross = ctx.calls.filter((k) => k.op === 'moveTo').slice(-2).map((k) => k.args)
    expect(cross).toEqual([[95.5 - 9, 95.5], [95.5, 95.5 - 9]])
  })

  it('on the last column the centre shows it and the cells to its right are black', async () => {
    const { h, lens } = await magnified(null)
    h.store.onCanvasMouseMove2(29, 10)
    expect(cellColour(lens, 9, 9)).toEqual([29, 10, 100, 255])
    expect(cellColour(lens, 10, 9)).toEqual([0, 0, 0, 255])
  })
})

describe('pixels read ahead and shared', () => {
  afterEach(() => vi.restoreAllMocks())

  /** A 6 × 4 picture of distinct colours, partly transparent when `alpha` is below 255. */
  const picture = (alpha = 255) => {
    const c = new FakeCanvas(6, 4)
    for (let y = 0; y < 4; y++) for (let x = 0; x < 6; x++) c.setPixel(x, y, [x * 40, y * 60, 200 - x * 30, x === 5 ? alpha : 255])
    return c
  }
  const wholeReads = (spy: { mock: { calls: unknown[][]; contexts: unknown[] } }) =>
    spy.mock.calls.filter((args, i) => {
      const canvas = (spy.mock.contexts[i] as FakeContext2D).canvas
      return args[2] === canvas.width && args[3] === canvas.height
    }).length

  it.each<{ name: string; alpha: number; steps: (Step | 'crop' | 'load')[] }>([
    { name: 'screenshot, grey, back, forward', alpha: 255, steps: ['shot', 'grey', 'back', 'next'] },
    { name: 'threshold over a grey step gone back to', alpha: 255, steps: ['shot', 'grey', 'back', 'threshold', 'back'] },
    { name: 'a crop, then swap', alpha: 255, steps: ['shot', 'crop', 'swap', 'back'] },
    { name: 'a picture with transparent pixels, swapped and gone back', alpha: 7, steps: ['load', 'swap', 'back', 'next', 'grey'] },
  ])('$name: every read of the main canvas gives what it holds', async ({ alpha, steps }) => {
    const h = makeHarness(cv)
    h.phone.screenshots.push(picture())
    h.files.set('/p/a.png', encodeFakeImage(picture(alpha)))
    h.dialog.open = '/p/a.png'
    for (const step of steps) {
      if (step === 'load') await h.store.loadImage()
      else if (step === 'crop') {
        h.store.startCutting()
        h.store.onCanvasMouseDown(1, 1)
        h.store.onCanvasMouseUp(5, 4)
      } else await run(h, [step])
      h.runIdle()
      expect(Array.from(viewCanvas(h.main.asCanvas).data), step).toEqual(Array.from(h.main.pixels))
    }
  })

  it('the screenshot is read while the page is idle: grey then reads no whole canvas, nor does the search after it', async () => {
    const h = makeHarness(cv)
    h.phone.screenshots.push(picture())
    await h.store.getScreenshot()
    const reads = vi.spyOn(FakeContext2D.prototype, 'getImageData')
    h.runIdle()
    expect(wholeReads(reads)).toBe(1)
    reads.mockClear()
    await h.store.cvtColor()
    h.runIdle()
    h.store.onCanvasRightClick(2, 2)
    h.store.addColorFromCurrent()
    await h.store.findColor(90)
    expect(wholeReads(reads)).toBe(0)
  })

  it('only the step shown at the idle moment is read ahead', async () => {
    const h = makeHarness(cv)
    h.phone.screenshots.push(picture())
    h.files.set('/p/a.png', encodeFakeImage(picture()))
    h.dialog.open = '/p/a.png'
    await h.store.getScreenshot()
    await h.store.loadImage()
    const reads = vi.spyOn(FakeContext2D.prototype, 'getImageData')
    h.runIdle()
    expect(wholeReads(reads)).toBe(1)
  })
})

describe('node half', () => {
  it('without one attached, a node call fails with the missing wiring named', () => {
    const h = makeHarness(cv)
    expect(() => h.store.getNodePath('0')).toThrow(/^节点检查器未接入/)
  })
})
