import type { NodePropRow } from './nodeProps.ts'

/**
 * A double-quoted script string literal: escaped as JSON escapes strings, plus U+2028 and
 * U+2029, which end a line in script source.
 */
export function scriptString(value: unknown): string {
  return JSON.stringify(String(value)).replace(/\u2028/g, '\\u2028').replace(/\u2029/g, '\\u2029')
}

/** The script that finds the node again by the given rows; "" for no rows. */
export function generateCode(rows: readonly NodePropRow[]): string {
  if (rows.length === 0) return ''
  return [
    '//代码由tavRin开发者工具自动生成,请根据需要调整',
    'let node = await android.tav.findView({',
    ...rows.map((row) => `    ${row.key}: ${row.value === undefined ? 'undefined' : scriptString(row.value)}, //${row.desc}`),
    '})',
    'if (node) {',
    '    let json = await node.toJson()',
    '    log("找到节点", JSON.stringify(json))',
    '} else {',
    '    log("未找到节点")',
    '}',
  ].join('\n')
}
