// The template picture of the image search: loaded from a file, kept aside as its
// own canvas and shown in the page's small preview. It never enters the history.
import { markRaw } from 'vue'
import { errorText } from '@link/errorText'
import { context2d, type CanvasFactory, type PixelCanvas } from './canvas2d'
import { fileName, pickImage, type ImageSource } from './imageFile'
import type { CanvasImage } from './imageProcessor'
import type { TaggedLog } from '@ui/shell/log/taggedLog'

/** The fields of the image store that the template load reads and writes. */
export interface TemplateFields {
  findImg: CanvasImage | null
  readonly findImgCanvas: PixelCanvas | null
  readonly uiDisabled: { findImgFileName: string }
  readonly log: TaggedLog
}

export async function loadTemplate(store: TemplateFields, source: ImageSource, makeCanvas: CanvasFactory): Promise<void> {
  const picked = await pickImage(source)
  if (picked.kind === 'cancelled') return
  if (picked.kind === 'failed') {
    store.log.error('导入找图', '失败: ' + errorText(picked.error))
    return
  }
  if (picked.kind === 'undecodable') {
    store.log.error('导入找图', '图片加载失败')
    return
  }
  const { image, path } = picked
  // The name shown is that of the template in use: it changes only with the template.
  const name = fileName(path)
  try {
    const preview = store.findImgCanvas
    if (preview) {
      preview.width = image.width
      preview.height = image.height
      context2d(preview).drawImage(image, 0, 0)
    }
    const template = makeCanvas(image.width, image.height)
    context2d(template).drawImage(image, 0, 0)
    store.findImg = markRaw({ canvas: template })
    store.uiDisabled.findImgFileName = name
    store.log.info('导入找图', `${name} (${image.width}x${image.height})`)
  } catch (err) {
    store.log.error('导入找图', '失败: ' + errorText(err))
  } finally {
    image.close?.()
  }
}
