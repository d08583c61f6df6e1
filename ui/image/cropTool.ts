// The crop gesture: crop mode keeps the picture's pixels as they were, a left-button
// drag shows a dashed red rectangle over them, and the release cuts the rectangle
// into a new history step.
import { markRaw } from 'vue'
import { errorText } from '@link/errorText'
import { keepWritten, readCanvas, type PixelCanvas, type PixelContext } from './canvas2d'
import type { CvTools } from './cvTools'
import type { CanvasImage } from './imageProcessor'
import { cropCode, type StepWord } from './snippets'
import type { TaggedLog } from '@ui/shell/log/taggedLog'

export interface CropGesture {
  /** 1 idle, 2 pressed, 3 released. */
  mouseState: 1 | 2 | 3
  downX: number
  downY: number
  upX: number
  upY: number
}

/** The fields and operations of the image store that the crop reads and writes. */
export interface CropFields {
  isCutting: boolean
  readonly jiancaiState: CropGesture
  cutImageDataBackup: ImageData | null
  readonly pmCanvas: PixelCanvas | null
  readonly pmCtx: PixelContext | null
  readonly showImg: CanvasImage | null
  readonly uiDisabled: { readonly shuofang: boolean }
  readonly cvTools: Pick<CvTools, 'drawImg'>
  readonly log: TaggedLog
  drawImage(img: CanvasImage): void
  drawCurrentImage(): void
  /** Makes a picture the current one as a new step with its snippet line. */
  showStep(img: CanvasImage, desc: StepWord, code: string): void
}

export class CropTool {
  constructor(private readonly store: CropFields) {}

  start(): void {
    const { store } = this
    if (!store.showImg) return
    store.isCutting = true
    store.jiancaiState.mouseState = 1
    store.cutImageDataBackup = store.pmCanvas ? markRaw(readCanvas(store.pmCanvas)) : null
    store.log.info('剪裁', '进入剪裁模式，请拖拽选择区域')
  }

  press(x: number, y: number): void {
    Object.assign(this.store.jiancaiState, { mouseState: 2, downX: x, downY: y })
  }

  /** A release of any button; while a left-button drag is on, only the left release (button 0) ends it. */
  release(x: number, y: number, button: number): void {
    const gesture = this.store.jiancaiState
    const pressed = gesture.mouseState === 2
    if (pressed && button !== 0) return
    Object.assign(gesture, { mouseState: 3, upX: x, upY: y })
    if (this.store.isCutting && pressed) this.execute()
  }

  /** While dragging in crop mode: the saved pixels, with the rectangle to (x, y) over them. */
  drag(x: number, y: number): void {
    const { store } = this
    const ctx = store.pmCtx
    if (!store.isCutting || store.jiancaiState.mouseState !== 2 || !ctx || !store.cutImageDataBackup) return
    const { downX, downY } = store.jiancaiState
    ctx.putImageData(store.cutImageDataBackup, 0, 0)
    ctx.save()
    const wide = store.uiDisabled.shuofang
    ctx.strokeStyle = 'red'
    ctx.lineWidth = wide ? 5 : 2
    ctx.setLineDash(wide ? [12, 6] : [6, 3])
    ctx.strokeRect(Math.min(downX, x), Math.min(downY, y), Math.abs(x - downX), Math.abs(y - downY))
    ctx.restore()
  }

  /** Leaves crop mode; `announce` logs the cancel line (every path but a finished crop). */
  end(announce: boolean): void {
    const { store } = this
    store.isCutting = false
    store.jiancaiState.mouseState = 1
    store.cutImageDataBackup = null
    if (announce) store.log.info('剪裁', '剪裁已取消')
  }

  execute(): void {
    const { store } = this
    const canvas = store.pmCanvas
    const ctx = store.pmCtx
    if (!canvas || !ctx || !store.showImg) return
    const { downX, downY, upX, upY } = store.jiancaiState
    const x1 = Math.min(downX, upX)
    const y1 = Math.min(downY, upY)
    const width = Math.max(downX, upX) - x1
    const height = Math.max(downY, upY) - y1
    if (width < 2 || height < 2) {
      this.cancel()
      return
    }
    try {
      const backup = store.cutImageDataBackup
      if (backup) {
        ctx.putImageData(backup, 0, 0)
        keepWritten(canvas, backup)
      }
      const cut = store.cvTools.drawImg(canvas, x1, y1, width, height)
      this.end(false)
      const shown = { canvas: cut }
      store.drawImage(shown)
      store.showStep(shown, '剪裁', cropCode(x1, y1, width, height))
      store.log.info('剪裁', `完成: ${width}x${height} (从 ${x1},${y1})`)
    } catch (err) {
      store.log.error('剪裁', '失败: ' + errorText(err))
      if (store.isCutting) this.end(false)
      store.drawCurrentImage()
    }
  }

  cancel(): void {
    this.end(true)
    this.store.drawCurrentImage()
  }
}
