import { markRaw, reactive, shallowRef } from 'vue'
import { errorText } from '@link/errorText'
import { context2d, copyCanvas, createCanvas, readCanvas, type CanvasFactory, type PixelCanvas, type PixelContext } from './canvas2d'
import { deletionOrder, parseRgb, parseXy, type ColorEntry } from './colorList'
import { rgbHex, type ColorOffset, type Rgb, type RgbRecord } from './colorMath'
import type { CvTools } from './cvTools'
import { HistoryBudget, DEFAULT_HISTORY_BUDGET } from './historyBudget'
import {
  ImageProcessor,
  androidOf,
  type CanvasImage,
  type CurrentDeviceSource,
  type ImageDevice,
} from './imageProcessor'
import { NodeAnalyzer } from '@ui/node/nodeAnalyzer'
import { NodeInspector } from '@ui/node/nodeInspector'
import type { NodePropRow } from '@ui/node/nodeProps'
import type { NodeTreeItem } from '@ui/node/nodeTree'
import { CELL, magnifierCentre, magnifierGrid, magnifierSize, magnifierWindow } from './magnifier'
import {
  GREY_CODE,
  LOAD_IMAGE_CODE,
  SCREENSHOT_CODE,
  THRESHOLD_CODE,
  cropCode,
  delBackgroundCode,
  findColorLine,
  findMultiColorsLine,
  swapColorCode,
  type StepWord,
} from './snippets'
import type { TaggedLog } from '@ui/shell/log/taggedLog'

/** One step of the picture's history; `img` is null once the history budget released it. */
export interface HistoryEntry {
  img: CanvasImage | null
  desc: StepWord
  code: string
}

export interface CropGesture {
  /** 1 idle, 2 pressed, 3 released. */
  mouseState: 1 | 2 | 3
  downX: number
  downY: number
  upX: number
  upY: number
}

/** Button flags (true = disabled), zoom, template name, snippet text and the colour list. */
export interface ImageUiState {
  bt_getImg: boolean
  bt_loadImg: boolean
  bt_cvtColor: boolean
  bt_cutout: boolean
  bt_binaryThreshold: boolean
  bt_delBackground: boolean
  bt_swapColors: boolean
  bt_lastImg: boolean
  bt_nextImg: boolean
  shuofang: boolean
  findImgFileName: string
  codeText: string
  colorList: ColorEntry[]
}

export interface DialogFilter {
  name: string
  extensions: string[]
}

export interface ImageDialogs {
  open(options: { multiple?: boolean; filters?: DialogFilter[] }): Promise<string | string[] | null>
  save(options: { filters?: DialogFilter[] }): Promise<string | null>
}

export interface ImageFiles {
  readFile(path: string): Promise<Uint8Array>
  writeFile(path: string, bytes: Uint8Array): Promise<void>
}

/** A decoded picture that can be drawn onto a canvas. */
export type DecodedImage = CanvasImageSource & { width: number; height: number; close?(): void }

export interface ImageStoreOptions<D extends ImageDevice = ImageDevice> {
  devices: CurrentDeviceSource<D>
  log: TaggedLog
  cvTools: CvTools
  dialog: ImageDialogs
  fs: ImageFiles
  /** Decodes file bytes by their content, with the file's own colour values. */
  decodeImage: (bytes: Uint8Array) => Promise<DecodedImage>
  makeCanvas?: CanvasFactory
  /** Bytes of step pictures the history keeps before it releases the oldest. */
  historyBudgetBytes?: number
}

/** The magnifier's grid: for each cell a vertical and a horizontal 9-pixel segment, "#cccccc". */
function strokeGrid(ctx: PixelContext, grid: { columns: number; rows: number }): void {
  ctx.strokeStyle = '#cccccc'
  ctx.lineWidth = 1
  ctx.beginPath()
  for (let r = 0; r <= grid.rows; r++) {
    for (let c = 0; c <= grid.columns; c++) {
      ctx.moveTo(CELL * c, CELL * r)
      ctx.lineTo(CELL * c, CELL * r + 9)
      ctx.moveTo(CELL * c, CELL * r)
      ctx.lineTo(CELL * c + 9, CELL * r)
    }
  }
  ctx.stroke()
}

const IMAGE_FILTERS: DialogFilter[] = [{ name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'bmp', 'webp'] }]
const PNG_FILTERS: DialogFilter[] = [{ name: 'PNG Image', extensions: ['png'] }]

/** A screen size from the phone: a finite, non-negative number, else 0. */
export function screenDimension(value: unknown): number {
  const n = Number(value)
  return Number.isFinite(n) && n >= 0 ? n : 0
}

function fileName(path: string): string {
  const normal = path.replace(/\\/g, '/')
  const last = normal.slice(normal.lastIndexOf('/') + 1)
  return last === '' ? normal : last
}

function pathOf(choice: string | string[] | null): string | null {
  if (Array.isArray(choice)) return choice[0] ?? null
  return choice
}

function canvasToPng(canvas: PixelCanvas): Promise<Uint8Array> {
  const encoded: Promise<Blob | null> =
    'toBlob' in canvas
      ? new Promise((resolve) => canvas.toBlob(resolve, 'image/png'))
      : canvas.convertToBlob({ type: 'image/png' })
  return encoded.then(async (blob) => {
    if (!blob) throw new Error('图片编码失败')
    return new Uint8Array(await blob.arrayBuffer())
  })
}

const initialUi = (): ImageUiState => ({
  bt_getImg: false,
  bt_loadImg: false,
  bt_cvtColor: true,
  bt_cutout: true,
  bt_binaryThreshold: true,
  bt_delBackground: true,
  bt_swapColors: true,
  bt_lastImg: true,
  bt_nextImg: true,
  shuofang: true,
  findImgFileName: '未选择图片',
  codeText: '',
  colorList: [],
})

/**
 * The image tool's and the node inspector's one state object: the current picture and
 * its history with the snippet text, the bound canvases, the current point, the
 * magnifier, crop, the template and the colour list. Canvases and pictures stay
 * out of Vue's deep reactivity; the page-visible values are refs behind accessors.
 */
export class ImageStore<D extends ImageDevice = ImageDevice> {
  private readonly showImgRef = shallowRef<CanvasImage | null>(null)
  get showImg(): CanvasImage | null {
    return this.showImgRef.value
  }
  set showImg(img: CanvasImage | null) {
    if (img !== this.showImgRef.value && this.isCutting) this.endCropMode(true)
    this.showImgRef.value = img ? markRaw(img) : null
  }

  private readonly historyRef = shallowRef<HistoryEntry[]>([])
  /** Every step, oldest first (replaced as a whole on each change). */
  get showImgHistory(): readonly HistoryEntry[] {
    return this.historyRef.value
  }
  showImgIndex = 0
  pmCanvas: PixelCanvas | null = null
  pmCtx: PixelContext | null = null
  screenWidth = 0
  screenHeight = 0
  fangdaCanvas: PixelCanvas | null = null
  fangdaCtx: PixelContext | null = null

  private readonly pointRef = shallowRef({ x: 0, y: 0, rgb: '0,0,0' })
  get maxImgX(): number {
    return this.pointRef.value.x
  }
  get maxImgY(): number {
    return this.pointRef.value.y
  }
  get maxImgRgb(): string {
    return this.pointRef.value.rgb
  }

  isCutting = false
  jiancaiState: CropGesture = { mouseState: 1, downX: 0, downY: 0, upX: 0, upY: 0 }
  cutImageDataBackup: ImageData | null = null
  findImg: CanvasImage | null = null
  findImgCanvas: PixelCanvas | null = null
  findImgCtx: PixelContext | null = null

  // The node inspector's state, filled by its operations; each is replaced whole.
  private readonly nodeTreeRef = shallowRef<NodeTreeItem[]>([])
  get nodeTreeData(): NodeTreeItem[] {
    return this.nodeTreeRef.value
  }
  set nodeTreeData(v: NodeTreeItem[]) {
    this.nodeTreeRef.value = v
  }
  private readonly nodeRowsRef = shallowRef<NodePropRow[]>([])
  get nodeInfoTableData(): NodePropRow[] {
    return this.nodeRowsRef.value
  }
  set nodeInfoTableData(v: NodePropRow[]) {
    this.nodeRowsRef.value = v
  }
  private readonly expandedRef = shallowRef<string[]>([])
  get defaultExpandedKeys(): string[] {
    return this.expandedRef.value
  }
  set defaultExpandedKeys(v: string[]) {
    this.expandedRef.value = v
  }

  readonly uiDisabled: ImageUiState = reactive(initialUi())
  imageProcessor: ImageProcessor | null = null
  nodeAnalyzer: NodeAnalyzer | null = null

  private processorsFor: D | null = null
  private lens: { image: ImageData; pixels: Uint32Array; grid: PixelCanvas } | null = null
  private readonly budget: HistoryBudget
  private readonly nodes: NodeInspector<D> = new NodeInspector<D>(this)
  private readonly makeCanvas: CanvasFactory
  readonly log: TaggedLog
  readonly cvTools: CvTools

  constructor(private readonly options: ImageStoreOptions<D>) {
    this.log = options.log
    this.cvTools = options.cvTools
    this.makeCanvas = options.makeCanvas ?? createCanvas
    this.budget = new HistoryBudget(options.historyBudgetBytes ?? DEFAULT_HISTORY_BUDGET)
    markRaw(this)
  }

  // ---- binding ----

  /** The device manager's current device at this moment. */
  currentDevice(): D | null {
    return this.options.devices.getCurrentDevice()
  }

  getProcessors(device: D): { imageProcessor: ImageProcessor; nodeAnalyzer: NodeAnalyzer } {
    if (!this.imageProcessor || !this.nodeAnalyzer || this.processorsFor !== device) {
      this.imageProcessor = new ImageProcessor(device, this.log)
      this.nodeAnalyzer = new NodeAnalyzer(device, this.log)
      this.processorsFor = device
    }
    return { imageProcessor: this.imageProcessor, nodeAnalyzer: this.nodeAnalyzer }
  }

  initCanvas(canvas: PixelCanvas): void {
    this.pmCanvas = canvas
    this.pmCtx = context2d(canvas)
    this.log.info('Canvas', '主画布初始化完成')
  }

  // ---- picture and history ----

  async getScreenshot(): Promise<void> {
    const device = this.currentDevice()
    if (!device) {
      this.log.error('截图', '未选择设备')
      return
    }
    try {
      const info = await androidOf(device).app.getDeviceInfo()
      this.screenWidth = screenDimension(info?.screenWidth)
      this.screenHeight = screenDimension(info?.screenHeight)
      this.log.info('截图', '设备屏幕尺寸: ' + this.screenWidth + 'x' + this.screenHeight)
      const image = await this.getProcessors(device).imageProcessor.screenshot()
      this.showImg = image
      this.addHistory(image, '截图', SCREENSHOT_CODE)
      this.drawImage(image)
      this.updateUIState()
    } catch (err) {
      this.log.error('截图', '截图失败: ' + errorText(err))
    }
  }

  /** Asks for a picture file; null when the dialog was cancelled. */
  private async pickAndDecode(): Promise<{ path: string; bytes: Uint8Array } | null> {
    const path = pathOf(await this.options.dialog.open({ multiple: false, filters: IMAGE_FILTERS }))
    if (!path) return null
    return { path, bytes: await this.options.fs.readFile(path) }
  }

  private async decode(bytes: Uint8Array): Promise<DecodedImage | null> {
    try {
      return await this.options.decodeImage(bytes)
    } catch {
      return null
    }
  }

  async loadImage(): Promise<void> {
    let picked
    try {
      picked = await this.pickAndDecode()
    } catch (err) {
      this.log.error('导入图片', '失败: ' + errorText(err))
      return
    }
    if (!picked) return
    const image = await this.decode(picked.bytes)
    if (!image) {
      this.log.error('导入图片', '图片加载失败')
      return
    }
    try {
      this.loadImageToCanvas(image)
      this.log.info('导入图片', image.width + 'x' + image.height)
    } catch (err) {
      this.log.error('导入图片', '失败: ' + errorText(err))
    } finally {
      image.close?.()
    }
  }

  loadImageToCanvas(image: DecodedImage): void {
    const canvas = this.pmCanvas
    if (!canvas) return
    canvas.width = image.width
    canvas.height = image.height
    context2d(canvas).drawImage(image, 0, 0)
    const shown = { canvas: copyCanvas(canvas, this.makeCanvas) }
    this.showImg = shown
    this.addHistory(shown, '导入图片', LOAD_IMAGE_CODE)
    this.updateUIState()
  }

  drawImage(img: CanvasImage): void {
    const canvas = this.pmCanvas
    if (!canvas) return
    canvas.width = img.canvas.width
    canvas.height = img.canvas.height
    context2d(canvas).drawImage(img.canvas, 0, 0)
  }

  drawCurrentImage(): void {
    if (this.showImg) this.drawImage(this.showImg)
  }

  addHistory(img: CanvasImage, desc: StepWord, code = ''): void {
    const kept = this.historyRef.value.slice(0, this.showImgIndex + 1)
    for (const dropped of this.historyRef.value.slice(this.showImgIndex + 1)) this.releaseStep(dropped)
    kept.push({ img: markRaw(img), desc, code })
    this.showImgIndex = kept.length - 1
    const released = this.budget.trim(kept, this.showImgIndex, (entry) => this.releaseStep(entry))
    if (released > 0) {
      this.log.warn(
        '历史',
        `历史图片超过 ${this.budget.limitText()}，已释放最早 ${released} 步的图片（步骤与代码保留）`,
      )
    }
    this.historyRef.value = kept
    this.refreshCodeText()
  }

  private releaseStep(entry: HistoryEntry): void {
    const img = entry.img
    entry.img = null
    if (img && img !== this.showImg) img.releaseResource?.()
  }

  refreshCodeText(): void {
    this.uiDisabled.codeText = this.historyRef.value
      .filter((step) => step.code !== '')
      .map((step) => step.code + '\n')
      .join('')
  }

  getHistoryChain(): string {
    return this.historyRef.value.map((step) => step.desc).join(' → ')
  }

  /** The oldest step that still holds its picture: back stops there. */
  private firstKeptIndex(): number {
    const i = this.historyRef.value.findIndex((step) => step.img !== null)
    return i < 0 ? 0 : i
  }

  updateUIState(): void {
    const noPicture = this.showImg === null
    const ui = this.uiDisabled
    ui.bt_cvtColor = noPicture
    ui.bt_cutout = noPicture
    ui.bt_binaryThreshold = noPicture
    ui.bt_delBackground = noPicture
    ui.bt_swapColors = noPicture
    ui.bt_lastImg = this.showImgIndex <= this.firstKeptIndex()
    ui.bt_nextImg = this.showImgIndex >= this.historyRef.value.length - 1
  }

  private goTo(index: number, word: '回退到: ' | '前进到: '): void {
    const step = this.historyRef.value[index]
    if (!step?.img) return
    this.showImgIndex = index
    this.showImg = step.img
    this.drawImage(step.img)
    this.updateUIState()
    this.log.info('历史', word + step.desc)
  }

  lastImage(): void {
    if (this.showImgIndex > this.firstKeptIndex()) this.goTo(this.showImgIndex - 1, '回退到: ')
  }

  nextImage(): void {
    if (this.showImgIndex < this.historyRef.value.length - 1) this.goTo(this.showImgIndex + 1, '前进到: ')
  }

  // ---- local edits ----

  /** The shared pattern of the four edits: wait for OpenCV, change the main canvas, keep a copy as a step. */
  private async edit(
    needsPicture: boolean,
    failTag: string,
    failWord: string,
    run: (canvas: PixelCanvas) => { desc: StepWord; code: string; done: [string, string] },
  ): Promise<void> {
    if (!this.pmCanvas || (needsPicture && !this.showImg)) return
    let written = false
    try {
      await this.cvTools.init()
      const canvas = this.pmCanvas
      const { desc, code, done } = run(canvas)
      written = true
      const shown = { canvas: copyCanvas(canvas, this.makeCanvas) }
      this.showImg = shown
      this.addHistory(shown, desc, code)
      this.updateUIState()
      this.log.info(done[0], done[1])
    } catch (err) {
      // The canvas already shows the edit when keeping it failed: show the current step again.
      if (written) this.drawCurrentImage()
      this.log.error(failTag, failWord + errorText(err))
    }
  }

  cvtColor(): Promise<void> {
    return this.edit(true, '图像处理', '灰度化失败: ', (canvas) => {
      this.cvTools.cvtColor(canvas)
      return { desc: '灰度', code: GREY_CODE, done: ['图像处理', '灰度完成（OpenCV.js）'] }
    })
  }

  binaryThreshold(): Promise<void> {
    return this.edit(true, '图像处理', '二值化失败: ', (canvas) => {
      this.cvTools.binaryThreshold(canvas)
      return { desc: '二值化', code: THRESHOLD_CODE, done: ['图像处理', '二值化完成（OpenCV.js）'] }
    })
  }

  delBackground(colors: readonly Rgb[], similarity: number): Promise<void> {
    const records: RgbRecord[] = colors.map(([r, g, b]) => ({ r, g, b }))
    return this.edit(false, '去背景', '失败: ', (canvas) => {
      this.cvTools.delBackground(canvas, records, similarity)
      return {
        desc: '去背景',
        code: delBackgroundCode(similarity, records),
        done: ['去背景', `完成，颜色数: ${records.length}，相似度: ${similarity}`],
      }
    })
  }

  swapColors(colorA: RgbRecord, colorB: RgbRecord): Promise<void> {
    return this.edit(false, '反转', '失败: ', (canvas) => {
      this.cvTools.swapColor(canvas, colorA, colorB)
      const rgb = (c: RgbRecord) => `${c.r},${c.g},${c.b}`
      return {
        desc: '反转',
        code: swapColorCode(colorA, colorB),
        done: ['反转', `完成: rgb(${rgb(colorA)}) <-> rgb(${rgb(colorB)})`],
      }
    })
  }

  // ---- files ----

  async loadFindImage(): Promise<void> {
    let path: string | null
    try {
      path = pathOf(await this.options.dialog.open({ multiple: false, filters: IMAGE_FILTERS }))
    } catch (err) {
      this.log.error('导入找图', '失败: ' + errorText(err))
      return
    }
    if (!path) return
    // The name shown is that of the template in use: it changes only with the template.
    const name = fileName(path)
    let bytes: Uint8Array
    try {
      bytes = await this.options.fs.readFile(path)
    } catch (err) {
      this.log.error('导入找图', '失败: ' + errorText(err))
      return
    }
    const image = await this.decode(bytes)
    if (!image) {
      this.log.error('导入找图', '图片加载失败')
      return
    }
    try {
      if (this.findImgCanvas) {
        this.findImgCanvas.width = image.width
        this.findImgCanvas.height = image.height
        context2d(this.findImgCanvas).drawImage(image, 0, 0)
      }
      const template = this.makeCanvas(image.width, image.height)
      context2d(template).drawImage(image, 0, 0)
      this.findImg = markRaw({ canvas: template })
      this.uiDisabled.findImgFileName = name
      this.log.info('导入找图', `${name} (${image.width}x${image.height})`)
    } catch (err) {
      this.log.error('导入找图', '失败: ' + errorText(err))
    } finally {
      image.close?.()
    }
  }

  async saveCanvasAsFile(): Promise<void> {
    const canvas = this.pmCanvas
    if (!canvas) return
    try {
      const path = await this.options.dialog.save({ filters: PNG_FILTERS })
      if (!path) return
      await this.options.fs.writeFile(path, await canvasToPng(canvas))
      this.log.info('保存', '图片已保存: ' + path)
    } catch (err) {
      this.log.error('保存', '失败: ' + errorText(err))
    }
  }

  // ---- pointer ----

  onCanvasMouseDown(x: number, y: number): void {
    Object.assign(this.jiancaiState, { mouseState: 2, downX: x, downY: y })
  }

  /** A release of any button; while a left-button drag is on, only the left release (button 0) ends it. */
  onCanvasMouseUp(x: number, y: number, button = 0): void {
    const pressed = this.jiancaiState.mouseState === 2
    if (pressed && button !== 0) return
    Object.assign(this.jiancaiState, { mouseState: 3, upX: x, upY: y })
    if (this.isCutting && pressed) this.executeCutout()
  }

  onCanvasMouseMove2(x: number, y: number): void {
    const ctx = this.pmCtx
    const canvas = this.pmCanvas
    if (this.isCutting && this.jiancaiState.mouseState === 2 && ctx && this.cutImageDataBackup) {
      this.drawCropRect(ctx, x, y)
    }
    if (!canvas || !ctx || !this.showImg) return
    const cx = Math.min(Math.max(0, x), canvas.width - 1)
    const cy = Math.min(Math.max(0, y), canvas.height - 1)
    const px = ctx.getImageData(cx, cy, 1, 1).data
    this.pointRef.value = { x, y, rgb: `${px[0]},${px[1]},${px[2]}` }
    this.updateFangda(x, y)
  }

  /** The raw pointer event form of the move handler, rounding down. */
  onCanvasMouseMove(event: { offsetX: number; offsetY: number }): void {
    this.onCanvasMouseMove2(Math.floor(event.offsetX), Math.floor(event.offsetY))
  }

  onCanvasRightClick(x: number, y: number, _event?: unknown): void {
    let rgb = this.maxImgRgb
    if (this.pmCtx) {
      const inside = this.pmCanvas && x >= 0 && y >= 0 && x < this.pmCanvas.width && y < this.pmCanvas.height
      const px = inside ? this.pmCtx.getImageData(x, y, 1, 1).data : [0, 0, 0]
      rgb = `${px[0]},${px[1]},${px[2]}`
    }
    this.pointRef.value = { x, y, rgb }
  }

  // ---- magnifier ----

  initFangdaCanvas(canvas: PixelCanvas): void {
    const box = 'parentElement' in canvas && canvas.parentElement ? canvas.parentElement : null
    const size = magnifierSize(box ? { width: box.clientWidth, height: box.clientHeight } : null)
    canvas.width = size.width
    canvas.height = size.height
    this.fangdaCanvas = canvas
    this.fangdaCtx = context2d(canvas)
    this.drawFangdaGrid()
    this.log.info('Canvas', '放大镜初始化完成')
  }

  drawFangdaGrid(): void {
    const canvas = this.fangdaCanvas
    const ctx = this.fangdaCtx
    if (canvas && ctx) strokeGrid(ctx, magnifierGrid(canvas.width, canvas.height))
  }

  /** The magnifier's pixel buffer and its grid drawn once aside, remade when its size changes. */
  private lensLayers(ctx: PixelContext, width: number, height: number) {
    const cached = this.lens
    if (cached && cached.image.width === width && cached.image.height === height) return cached
    const grid = this.makeCanvas(width, height)
    strokeGrid(context2d(grid), magnifierGrid(width, height))
    const image = ctx.createImageData(width, height)
    this.lens = { image, pixels: new Uint32Array(image.data.buffer), grid }
    return this.lens
  }

  updateFangda(x: number, y: number): void {
    const canvas = this.fangdaCanvas
    const ctx = this.fangdaCtx
    const main = this.pmCtx
    if (!canvas || !ctx || !main) return
    const { width, height } = canvas
    const grid = magnifierGrid(width, height)
    const { image, pixels, grid: gridLayer } = this.lensLayers(ctx, width, height)
    pixels.fill(0)
    if (grid.columns > 0 && grid.rows > 0) {
      const { left, top } = magnifierWindow(grid, x, y)
      const read = main.getImageData(left, top, grid.columns, grid.rows).data
      const source = new Uint32Array(read.buffer, read.byteOffset, read.length >> 2)
      // Each cell a 9 × 9 square at (10c + 1, 10r + 1), opaque (outside pixels show black).
      for (let r = 0; r < grid.rows; r++) {
        for (let c = 0; c < grid.columns; c++) {
          const colour = source[r * grid.columns + c] | 0xff000000
          let at = (CELL * r + 1) * width + CELL * c + 1
          for (let k = 0; k < 9; k++, at += width) pixels.fill(colour, at, at + 9)
        }
      }
    }
    ctx.putImageData(image, 0, 0)
    ctx.drawImage(gridLayer, 0, 0)
    const { cx, cy } = magnifierCentre(grid)
    ctx.strokeStyle = 'blue'
    ctx.lineWidth = 1
    ctx.beginPath()
    ctx.moveTo(cx - 9, cy)
    ctx.lineTo(cx + 9, cy)
    ctx.moveTo(cx, cy - 9)
    ctx.lineTo(cx, cy + 9)
    ctx.stroke()
  }

  // ---- crop ----

  startCutting(): void {
    if (!this.showImg) return
    this.isCutting = true
    this.jiancaiState.mouseState = 1
    this.cutImageDataBackup = this.pmCanvas ? markRaw(readCanvas(this.pmCanvas)) : null
    this.log.info('剪裁', '进入剪裁模式，请拖拽选择区域')
  }

  private drawCropRect(ctx: PixelContext, x: number, y: number): void {
    const { downX, downY } = this.jiancaiState
    ctx.putImageData(this.cutImageDataBackup!, 0, 0)
    ctx.save()
    const wide = this.uiDisabled.shuofang
    ctx.strokeStyle = 'red'
    ctx.lineWidth = wide ? 5 : 2
    ctx.setLineDash(wide ? [12, 6] : [6, 3])
    ctx.strokeRect(Math.min(downX, x), Math.min(downY, y), Math.abs(x - downX), Math.abs(y - downY))
    ctx.restore()
  }

  /** Leaves crop mode; `announce` logs the cancel line (every path but a finished crop). */
  private endCropMode(announce: boolean): void {
    this.isCutting = false
    this.jiancaiState.mouseState = 1
    this.cutImageDataBackup = null
    if (announce) this.log.info('剪裁', '剪裁已取消')
  }

  executeCutout(): void {
    const canvas = this.pmCanvas
    const ctx = this.pmCtx
    if (!canvas || !ctx || !this.showImg) return
    const { downX, downY, upX, upY } = this.jiancaiState
    const x1 = Math.min(downX, upX)
    const y1 = Math.min(downY, upY)
    const width = Math.max(downX, upX) - x1
    const height = Math.max(downY, upY) - y1
    if (width < 2 || height < 2) {
      this.cancelCutting()
      return
    }
    try {
      if (this.cutImageDataBackup) ctx.putImageData(this.cutImageDataBackup, 0, 0)
      const cut = this.cvTools.drawImg(canvas, x1, y1, width, height)
      this.endCropMode(false)
      const shown = { canvas: cut }
      this.drawImage(shown)
      this.showImg = shown
      this.addHistory(shown, '剪裁', cropCode(x1, y1, width, height))
      this.updateUIState()
      this.log.info('剪裁', `完成: ${width}x${height} (从 ${x1},${y1})`)
    } catch (err) {
      this.log.error('剪裁', '失败: ' + errorText(err))
      if (this.isCutting) this.endCropMode(false)
      this.drawCurrentImage()
    }
  }

  /** A crop done on the phone, of a picture the phone holds under `imageId`. */
  async cutout(imageId: unknown, x: number, y: number, width: number, height: number): Promise<unknown> {
    const device = this.currentDevice()
    if (!device) {
      this.log.error('剪裁', '未选择设备')
      return null
    }
    try {
      return await this.getProcessors(device).imageProcessor.cutoutOnDevice(imageId, x, y, width, height)
    } catch (err) {
      this.log.error('剪裁', '失败: ' + errorText(err))
      return null
    }
  }

  cancelCutting(): void {
    this.endCropMode(true)
    this.drawCurrentImage()
  }

  // ---- colours ----

  addColorFromCurrent(): void {
    const { x, y, rgb } = this.pointRef.value
    this.uiDisabled.colorList.push({ xy: `${x},${y}`, rgb })
    this.log.info('颜色', `添加颜色: (${x},${y}) rgb(${rgb})`)
  }

  clearColors(): void {
    this.uiDisabled.colorList = []
    this.log.info('颜色', '颜色列表已清空')
  }

  deleteColorByIndices(indices: readonly number[]): void {
    const list = this.uiDisabled.colorList
    for (const i of deletionOrder(indices, list.length)) list.splice(i, 1)
    this.log.info('颜色', `删除了 ${indices.length} 个颜色`)
  }

  getCurrentColorHex(): string {
    const [r, g, b] = parseRgb(this.maxImgRgb)
    return rgbHex(r, g, b)
  }

  private markPoint(ctx: PixelContext, x: number, y: number, size: number, color: string): void {
    const half = (size - 1) / 2
    ctx.fillStyle = color
    ctx.fillRect(x - half, y - half, size, size)
  }

  async findColor(similarity: number): Promise<{ x: number; y: number } | null> {
    const canvas = this.pmCanvas
    const list = this.uiDisabled.colorList
    if (!canvas || list.length === 0) return null
    try {
      await this.cvTools.init()
      const anchor = parseRgb(list[0].rgb)
      const ui = this.uiDisabled
      if (list.length === 1) {
        const found = this.cvTools.findColor(canvas, anchor, similarity)
        if (found) {
          this.drawCurrentImage()
          this.markPoint(context2d(canvas), found.x, found.y, 5, 'red')
        }
        ui.codeText += findColorLine(anchor, similarity) + '\n'
        this.log.info('找色', found ? `找到匹配点 (${found.x}, ${found.y})` : '未找到匹配点')
        return found
      }
      const [ax, ay] = parseXy(list[0].xy)
      const offsets: ColorOffset[] = list.slice(1).map((entry) => {
        const [x, y] = parseXy(entry.xy)
        return [x - ax, y - ay, ...parseRgb(entry.rgb)]
      })
      const found = this.cvTools.findMultiColors(canvas, anchor, offsets, similarity)
      if (found) {
        this.drawCurrentImage()
        const ctx = context2d(canvas)
        this.markPoint(ctx, found.x, found.y, 5, 'red')
        for (const [dx, dy] of offsets) this.markPoint(ctx, found.x + dx, found.y + dy, 3, 'blue')
      }
      ui.codeText += findMultiColorsLine(anchor, offsets, similarity) + '\n'
      this.log.info('找色', found ? `多点匹配成功 (${found.x}, ${found.y})` : '多点匹配未找到')
      return found
    } catch (err) {
      this.log.error('找色', '失败: ' + errorText(err))
      return null
    }
  }

  // ---- node inspector ----

  /** Fetches the current device's node tree and screen size. */
  getNodeTree(): Promise<void> {
    return this.nodes.getNodeTree()
  }

  selectNode(item: NodeTreeItem): void {
    this.nodes.selectNode(item)
  }

  generateCode(): string {
    return this.nodes.generateCode()
  }

  findNodeByPosition(x: number, y: number): NodeTreeItem | undefined {
    return this.nodes.findNodeByPosition(x, y)
  }

  getNodePath(id: string): string[] {
    return this.nodes.getNodePath(id)
  }
}
