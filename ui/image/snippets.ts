// The script lines that each step and search stands for. They are text for the
// user's own scripts; nothing here is sent to a phone.
import type { ColorOffset, Rgb, RgbRecord } from './colorMath'
import { rgbHex } from './colorMath'
import type { MatchResult } from './cvTools'

export type StepWord = '截图' | '导入图片' | '灰度' | '二值化' | '剪裁' | '去背景' | '反转'

export const SCREENSHOT_CODE = 'await android.image.getImageBuf()'
export const LOAD_IMAGE_CODE = '// 导入本地图片'
export const GREY_CODE = 'await android.openCv.cvtColor()'
export const THRESHOLD_CODE = 'await android.openCv.binaryThreshold()'

const hexOf = (c: RgbRecord) => rgbHex(c.r, c.g, c.b)

export function cropCode(x: number, y: number, width: number, height: number): string {
  return `await android.openCv.drawImg(${x}, ${y}, ${width}, ${height})`
}

export function delBackgroundCode(similarity: number, colors: readonly RgbRecord[]): string {
  return `await android.openCv.delBackground(${similarity}, "${colors.map(hexOf).join(',')}")`
}

export function swapColorCode(a: RgbRecord, b: RgbRecord): string {
  return `await android.openCv.swapColor("${hexOf(a)}", "${hexOf(b)}")`
}

export function findColorLine(color: Rgb, similarity: number): string {
  return `let point = await android.openCv.findColor(imageId, [${color.join(',')}], ${similarity})`
}

export function findMultiColorsLine(color: Rgb, offsets: readonly ColorOffset[], similarity: number): string {
  const points = offsets.map((p) => `[${p.join(',')}]`).join(', ')
  return `let point = await android.openCv.findMultiColors(imageId, [${color.join(',')}], [${points}], ${similarity})`
}

export function imageSearchFoundText(m: MatchResult, threshold: number): string {
  return [
    `// 找图结果: (${m.x}, ${m.y}) 相似度: ${m.qua.toFixed(1)}%`,
    `// 区域: (${m.x1}, ${m.y1}) - (${m.x2}, ${m.y2})`,
    'const result = await android.openCv.findImg({',
    '  imgBase64: templateBase64,',
    `  qua: ${threshold}`,
    '})',
    'if (result) {',
    "  console.log('找到', result.x, result.y, result.qua)",
    '}',
  ].join('\n')
}

export const IMAGE_SEARCH_NOT_FOUND = '// 未找到匹配结果'
export const OCR_NONE = '// OCR 未识别到文本'

/** One recognised text as the snippet shows it; fields read defensively, the phone's data is outside input. */
export interface OcrLine {
  x: number
  y: number
  text: string
  qua: number
}

/** The phone's OCR reply as lines; anything that is not a list counts as no result. */
export function ocrLines(reply: unknown): OcrLine[] {
  if (!Array.isArray(reply)) return []
  return reply.map((r) => {
    const item = (r ?? {}) as Record<string, unknown>
    return { x: Number(item.x), y: Number(item.y), text: String(item.text ?? ''), qua: Number(item.qua) }
  })
}

/**
 * A JSON string literal that is also safe inside a line comment of a script:
 * JSON escapes quotes, back-slashes and control characters, but leaves the two
 * line terminators U+2028 and U+2029 as they are.
 */
export function scriptStringLiteral(text: string): string {
  return JSON.stringify(text).replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029')
}

export function ocrText(lines: readonly OcrLine[], similarity: number): string {
  return [
    `// OCR 结果: ${lines.length} 个文本`,
    ...lines.map((l) => `// [${l.x},${l.y}] ${scriptStringLiteral(l.text)} (${l.qua}%)`),
    '',
    `const results = await android.ocr.ocr(${similarity})`,
    'for (const r of results) {',
    '  console.log(r.text, r.x, r.y)',
    '}',
  ].join('\n')
}
