// The colour search over the colour list: the first entry is the anchor, every
// further entry an offset point from it. A hit is marked on the main canvas, and
// the search's line is appended to the snippet text either way.
import { errorText } from '@link/errorText'
import { context2d, type PixelCanvas, type PixelContext } from './canvas2d'
import { parseRgb, parseXy, type ColorEntry } from './colorList'
import type { ColorOffset } from './colorMath'
import type { CvTools } from './cvTools'
import { findColorLine, findMultiColorsLine } from './snippets'
import type { TaggedLog } from '@ui/shell/log/taggedLog'

/** The fields and operations of the image store that the colour search reads and writes. */
export interface ColorSearchFields {
  readonly pmCanvas: PixelCanvas | null
  readonly uiDisabled: { readonly colorList: readonly ColorEntry[]; codeText: string }
  readonly cvTools: Pick<CvTools, 'init' | 'findColor' | 'findMultiColors'>
  readonly log: TaggedLog
  drawCurrentImage(): void
}

function markPoint(ctx: PixelContext, x: number, y: number, size: number, color: string): void {
  const half = (size - 1) / 2
  ctx.fillStyle = color
  ctx.fillRect(x - half, y - half, size, size)
}

export async function findListColors(store: ColorSearchFields, similarity: number): Promise<{ x: number; y: number } | null> {
  const canvas = store.pmCanvas
  const list = store.uiDisabled.colorList
  if (!canvas || list.length === 0) return null
  try {
    await store.cvTools.init()
    const anchor = parseRgb(list[0].rgb)
    const ui = store.uiDisabled
    if (list.length === 1) {
      const found = store.cvTools.findColor(canvas, anchor, similarity)
      if (found) {
        store.drawCurrentImage()
        markPoint(context2d(canvas), found.x, found.y, 5, 'red')
      }
      ui.codeText += findColorLine(anchor, similarity) + '\n'
      store.log.info('找色', found ? `找到匹配点 (${found.x}, ${found.y})` : '未找到匹配点')
      return found
    }
    const [ax, ay] = parseXy(list[0].xy)
    const offsets: ColorOffset[] = list.slice(1).map((entry) => {
      const [x, y] = parseXy(entry.xy)
      return [x - ax, y - ay, ...parseRgb(entry.rgb)]
    })
    const found = store.cvTools.findMultiColors(canvas, anchor, offsets, similarity)
    if (found) {
      store.drawCurrentImage()
      const ctx = context2d(canvas)
      markPoint(ctx, found.x, found.y, 5, 'red')
      for (const [dx, dy] of offsets) markPoint(ctx, found.x + dx, found.y + dy, 3, 'blue')
    }
    ui.codeText += findMultiColorsLine(anchor, offsets, similarity) + '\n'
    store.log.info('找色', found ? `多点匹配成功 (${found.x}, ${found.y})` : '多点匹配未找到')
    return found
  } catch (err) {
    store.log.error('找色', '失败: ' + errorText(err))
    return null
  }
}
