import { markRaw, reactive, shallowRef } from 'vue'
import { errorText } from '@link/errorText'
import {
  canvasOf,
  context2d,
  copyCanvas,
  createCanvas,
  holdsSamePixels,
  warmRead,
  type CanvasFactory,
  type PixelCanvas,
  type PixelContext,
} from './canvas2d'
import { deletionOrder, parseRgb, type ColorEntry } from './colorList'
import { findListColors } from './colorSearch'
import { rgbHex, type Rgb, type RgbRecord } from './colorMath'
import { CropTool, type CropGesture } from './cropTool'
import type { CvTools } from './cvTools'
import { HistoryBudget, DEFAULT_HISTORY_BUDGET } from './historyBudget'
import { PNG_FILTERS, canvasToPng, pickImage, type DecodedImage, type ImageDialogs, type ImageFiles } from './imageFile'
import {
  ImageProcessor,
  androidOf,
  type CanvasImage,
  type CurrentDeviceSource,
  type ImageDevice,
} from './imageProcessor'
import { MagnifierView } from './magnifierView'
import { SpareCanvas } from './spareCanvas'
import {
  GREY_CODE,
  LOAD_IMAGE_CODE,
  SCREENSHOT_CODE,
  THRESHOLD_CODE,
  delBackgroundCode,
  swapColorCode,
  type StepWord,
} from './snippets'
import { loadTemplate } from './templateImage'
import type { TaggedLog } from '@ui/shell/log/taggedLog'

/** One step of the picture's history; `img` is null once the history budget released it. */
export interface HistoryEntry {
  img: CanvasImage | null
  desc: StepWord
  code: string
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

/** The node inspector's records, which the store holds for the pages without reading them. */
export interface NodeKinds {
  item: unknown
  row: unknown
  analyzer: unknown
}

/** The node half's operations: the node inspector attaches them; the store only passes calls on. */
export interface NodeHalf<N extends NodeKinds = NodeKinds> {
  getNodeTree(): Promise<void>
  selectNode(item: N['item']): void
  generateCode(): string
  findNodeByPosition(x: number, y: number): N['item'] | undefined
  getNodePath(id: string): string[]
}

export interface ImageStoreOptions<D extends ImageDevice = ImageDevice, N extends NodeKinds = NodeKinds> {
  devices: CurrentDeviceSource<D>
  log: TaggedLog
  cvTools: CvTools
  dialog: ImageDialogs
  fs: ImageFiles
  /** Decodes file bytes by their content, with the file's own colour values. */
  decodeImage: (bytes: Uint8Array) => Promise<DecodedImage>
  /** The node inspector's processor for a device, kept beside the screenshot processor. */
  makeNodeAnalyzer(device: D): N['analyzer']
  makeCanvas?: CanvasFactory
  /** Bytes of step pictures the history keeps before it releases the oldest. */
  historyBudgetBytes?: number
  /** Runs a task once the page is idle (default: an idle callback, else a short timer). */
  whenIdle?: (task: () => void) => void
}

const whenIdle = (task: () => void): void => {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(() => task(), { timeout: 1000 })
  else setTimeout(task, 250)
}

/** A screen size from the phone: a finite, non-negative number, else 0. */
export function screenDimension(value: unknown): number {
  const n = Number(value)
  return Number.isFinite(n) && n >= 0 ? n : 0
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
 * magnifier, crop, the template and the colour list, and the node inspector's state.
 * Canvases and pictures stay out of Vue's deep reactivity; the page-visible values
 * are refs behind accessors. The magnifier, the crop, the colour search, the template
 * load and the node half each live in their own module and reach the store's fields.
 */
export class ImageStore<D extends ImageDevice = ImageDevice, N extends NodeKinds = NodeKinds> {
  private readonly showImgRef = shallowRef<CanvasImage | null>(null)
  get showImg(): CanvasImage | null {
    return this.showImgRef.value
  }
  set showImg(img: CanvasImage | null) {
    if (img !== this.showImgRef.value && this.isCutting) this.crop.end(true)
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
  private readonly nodeTreeRef = shallowRef<N['item'][]>([])
  get nodeTreeData(): N['item'][] {
    return this.nodeTreeRef.value
  }
  set nodeTreeData(v: N['item'][]) {
    this.nodeTreeRef.value = v
  }
  private readonly nodeRowsRef = shallowRef<N['row'][]>([])
  get nodeInfoTableData(): N['row'][] {
    return this.nodeRowsRef.value
  }
  set nodeInfoTableData(v: N['row'][]) {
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
  nodeAnalyzer: N['analyzer'] | null = null

  private processorsFor: D | null = null
  private readonly budget: HistoryBudget
  private readonly makeCanvas: CanvasFactory
  private readonly spare: SpareCanvas
  private readonly magnifier: MagnifierView
  private readonly crop: CropTool
  private nodeHalf: NodeHalf<N> | null = null
  readonly log: TaggedLog
  readonly cvTools: CvTools

  constructor(private readonly options: ImageStoreOptions<D, N>) {
    this.log = options.log
    this.cvTools = options.cvTools
    this.makeCanvas = options.makeCanvas ?? createCanvas
    this.budget = new HistoryBudget(options.historyBudgetBytes ?? DEFAULT_HISTORY_BUDGET)
    this.spare = new SpareCanvas(this.makeCanvas)
    this.magnifier = new MagnifierView(this, this.makeCanvas)
    this.crop = new CropTool(this)
    markRaw(this)
  }

  // ---- binding ----

  /** The device manager's current device at this moment. */
  currentDevice(): D | null {
    return this.options.devices.getCurrentDevice()
  }

  getProcessors(device: D): { imageProcessor: ImageProcessor; nodeAnalyzer: N['analyzer'] } {
    if (!this.imageProcessor || this.processorsFor !== device) {
      this.imageProcessor = new ImageProcessor(device, this.log)
      this.nodeAnalyzer = this.options.makeNodeAnalyzer(device)
      this.processorsFor = device
    }
    return { imageProcessor: this.imageProcessor, nodeAnalyzer: this.nodeAnalyzer as N['analyzer'] }
  }

  /** The node inspector hands its operations over once, when the services are made. */
  attachNodeHalf(half: NodeHalf<N>): void {
    this.nodeHalf = half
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
      this.showStep(image, '截图', SCREENSHOT_CODE)
      this.drawImage(image)
    } catch (err) {
      this.log.error('截图', '截图失败: ' + errorText(err))
    }
  }

  async loadImage(): Promise<void> {
    const picked = await pickImage(this.options)
    if (picked.kind === 'cancelled') return
    if (picked.kind === 'failed') {
      this.log.error('导入图片', '失败: ' + errorText(picked.error))
      return
    }
    if (picked.kind === 'undecodable') {
      this.log.error('导入图片', '图片加载失败')
      return
    }
    const { image } = picked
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
    this.showStep({ canvas: copyCanvas(canvas, this.makeCanvas) }, '导入图片', LOAD_IMAGE_CODE)
  }

  drawImage(img: CanvasImage): void {
    const canvas = this.pmCanvas
    if (!canvas) return
    canvas.width = img.canvas.width
    canvas.height = img.canvas.height
    context2d(canvas).drawImage(img.canvas, 0, 0)
    holdsSamePixels(canvas, img.canvas)
    this.readAhead(img)
  }

  drawCurrentImage(): void {
    if (this.showImg) this.drawImage(this.showImg)
  }

  /** Makes a picture the current one as a new step with its snippet line. */
  showStep(img: CanvasImage, desc: StepWord, code: string): void {
    this.showImg = img
    this.addHistory(img, desc, code)
    this.updateUIState()
    this.readAhead(img)
  }

  /**
   * While the page is idle: reads the current picture's pixels (the next edit or search
   * reads the main canvas showing it, and finds them read) and makes the canvas for the
   * next step.
   */
  private readAhead(img: CanvasImage): void {
    const idle = this.options.whenIdle ?? whenIdle
    idle(() => {
      if (this.showImg !== img) return
      warmRead(img.canvas)
      this.spare.prepare(img.canvas.width, img.canvas.height)
    })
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

  /**
   * The shared pattern of the four edits: wait for OpenCV, change the main canvas, keep
   * the pixels written as the step's own canvas.
   */
  private async edit(
    needsPicture: boolean,
    failTag: string,
    failWord: string,
    run: (canvas: PixelCanvas) => { pixels: ImageData; desc: StepWord; code: string; done: [string, string] },
  ): Promise<void> {
    if (!this.pmCanvas || (needsPicture && !this.showImg)) return
    let written = false
    try {
      await this.cvTools.init()
      const canvas = this.pmCanvas
      const { pixels, desc, code, done } = run(canvas)
      written = true
      const step = canvasOf(pixels, (width, height) => this.spare.take(width, height))
      holdsSamePixels(canvas, step)
      this.showStep({ canvas: step }, desc, code)
      this.log.info(done[0], done[1])
    } catch (err) {
      // The canvas already shows the edit when keeping it failed: show the current step again.
      if (written) this.drawCurrentImage()
      this.log.error(failTag, failWord + errorText(err))
    }
  }

  cvtColor(): Promise<void> {
    return this.edit(true, '图像处理', '灰度化失败: ', (canvas) => {
      const pixels = this.cvTools.cvtColor(canvas)
      return { pixels, desc: '灰度', code: GREY_CODE, done: ['图像处理', '灰度完成（OpenCV.js）'] }
    })
  }

  binaryThreshold(): Promise<void> {
    return this.edit(true, '图像处理', '二值化失败: ', (canvas) => {
      const pixels = this.cvTools.binaryThreshold(canvas)
      return { pixels, desc: '二值化', code: THRESHOLD_CODE, done: ['图像处理', '二值化完成（OpenCV.js）'] }
    })
  }

  delBackground(colors: readonly Rgb[], similarity: number): Promise<void> {
    const records: RgbRecord[] = colors.map(([r, g, b]) => ({ r, g, b }))
    return this.edit(false, '去背景', '失败: ', (canvas) => {
      const pixels = this.cvTools.delBackground(canvas, records, similarity)
      return {
        pixels,
        desc: '去背景',
        code: delBackgroundCode(similarity, records),
        done: ['去背景', `完成，颜色数: ${records.length}，相似度: ${similarity}`],
      }
    })
  }

  swapColors(colorA: RgbRecord, colorB: RgbRecord): Promise<void> {
    return this.edit(false, '反转', '失败: ', (canvas) => {
      const pixels = this.cvTools.swapColor(canvas, colorA, colorB)
      const rgb = (c: RgbRecord) => `${c.r},${c.g},${c.b}`
      return {
        pixels,
        desc: '反转',
        code: swapColorCode(colorA, colorB),
        done: ['反转', `完成: rgb(${rgb(colorA)}) <-> rgb(${rgb(colorB)})`],
      }
    })
  }

  // ---- files ----

  loadFindImage(): Promise<void> {
    return loadTemplate(this, this.options, this.makeCanvas)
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
    this.crop.press(x, y)
  }

  /** A release of any button; while a left-button drag is on, only the left release (button 0) ends it. */
  onCanvasMouseUp(x: number, y: number, button = 0): void {
    this.crop.release(x, y, button)
  }

  onCanvasMouseMove2(x: number, y: number): void {
    this.crop.drag(x, y)
    const ctx = this.pmCtx
    const canvas = this.pmCanvas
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
    this.magnifier.init(canvas)
  }

  drawFangdaGrid(): void {
    this.magnifier.drawGrid()
  }

  updateFangda(x: number, y: number): void {
    this.magnifier.update(x, y)
  }

  // ---- crop ----

  startCutting(): void {
    this.crop.start()
  }

  executeCutout(): void {
    this.crop.execute()
  }

  cancelCutting(): void {
    this.crop.cancel()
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

  findColor(similarity: number): Promise<{ x: number; y: number } | null> {
    return findListColors(this, similarity)
  }

  // ---- node inspector ----

  private node(): NodeHalf<N> {
    if (!this.nodeHalf) throw new Error('节点检查器未接入：createServices 创建它并交给图像存储')
    return this.nodeHalf
  }

  /** Fetches the current device's node tree and screen size. */
  getNodeTree(): Promise<void> {
    return this.node().getNodeTree()
  }

  selectNode(item: N['item']): void {
    this.node().selectNode(item)
  }

  generateCode(): string {
    return this.node().generateCode()
  }

  findNodeByPosition(x: number, y: number): N['item'] | undefined {
    return this.node().findNodeByPosition(x, y)
  }

  getNodePath(id: string): string[] {
    return this.node().getNodePath(id)
  }
}
