// The page's searches: the template search over the main canvas and text
// recognition on the phone. Each writes the snippet text and its own log lines.
import { errorText } from '@link/errorText'
import { context2d } from './canvas2d'
import type { CvTools } from './cvTools'
import type { ImageStore } from './imageStore'
import { IMAGE_SEARCH_NOT_FOUND, OCR_NONE, imageSearchFoundText, ocrLines, ocrText } from './snippets'
import type { Toasts } from '@ui/shell/toasts'

export async function runImageSearch(store: ImageStore, cvTools: CvTools, threshold: number, toast: Toasts): Promise<void> {
  const template = store.findImg
  if (!template?.canvas) {
    toast.warning('请先导入找图目标图')
    return
  }
  const canvas = store.pmCanvas
  if (!canvas || !store.showImg) {
    toast.warning('请先载入主画布图片')
    return
  }
  try {
    await cvTools.init()
    const match = cvTools.findImg(canvas, template.canvas, threshold)
    if (!match) {
      store.uiDisabled.codeText = IMAGE_SEARCH_NOT_FOUND
      store.log.warn('找图', '未找到匹配，相似度阈值: ' + threshold)
      return
    }
    const ctx = context2d(canvas)
    ctx.save()
    ctx.strokeStyle = 'lime'
    ctx.lineWidth = store.uiDisabled.shuofang ? 5 : 2
    ctx.strokeRect(match.x1, match.y1, match.x2 - match.x1, match.y2 - match.y1)
    ctx.restore()
    store.uiDisabled.codeText = imageSearchFoundText(match, threshold)
    store.log.info('找图', `找到: (${match.x}, ${match.y}) 相似度: ${match.qua.toFixed(1)}%`)
  } catch (err) {
    store.log.error('找图', '失败: ' + errorText(err))
    toast.error('找图失败: ' + errorText(err))
  }
}

/** Starts text recognition of the phone's screen; the result lands in the snippet text when it arrives. */
export function runOcr(store: ImageStore, similarity: number, toast: Toasts): Promise<void> {
  const device = store.currentDevice()
  // A device whose links closed keeps its device object; its requests could only fail.
  const android = device?.onLine === false ? null : device?.android
  if (!android) {
    toast.warning('OCR 需要连接设备')
    store.log.warn('OCR', '未连接设备，无法执行 OCR')
    return Promise.resolve()
  }
  return android.ocr.ocr(similarity).then(
    (reply) => {
      const lines = ocrLines(reply)
      if (lines.length === 0) {
        store.uiDisabled.codeText = OCR_NONE
        store.log.warn('OCR', '未识别到文本')
        return
      }
      store.uiDisabled.codeText = ocrText(lines, similarity)
      store.log.info('OCR', `识别到 ${lines.length} 个文本`)
    },
    (err: unknown) => {
      store.log.error('OCR', '失败: ' + errorText(err))
      toast.error('OCR 失败: ' + errorText(err))
    },
  )
}
