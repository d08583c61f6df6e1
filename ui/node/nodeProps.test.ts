import { describe, expect, it } from 'vitest'
import type { NodeJson } from '@sdk/node/tavTav.ts'
import { nodePropRows, type NodePropRow } from './nodeProps.ts'
import { buildNodeSelector } from './nodeSelector.ts'
import { generateCode } from './nodeSnippet.ts'

const full = {
  className: 'android.widget.Button', text: '确定', resourceId: 'com.app:id/ok', contentDescription: '确认按钮',
  boundsInScreen: [12, 40, 708, 160], isClickable: true, isEnabled: true, isCheckable: false, isChecked: false,
  isEditable: false, isFocusable: true, isFocused: false, isLongClickable: false, isPassword: false,
  isScrollable: false, isVisibleToUser: true, depth: 3, childCount: 0, children: [],
} as unknown as NodeJson

const row = (rows: NodePropRow[], key: string) => rows.find((r) => r.key === key)!

describe('nodePropRows', () => {
  it('gives the 18 rows in order with their labels, values and default checks', () => {
    expect(nodePropRows(full).map((r) => [r.key, r.desc, r.value, r.checked])).toEqual([
      ['className', '类名', 'android.widget.Button', false],
      ['text', '文本', '确定', true],
      ['resourceId', '资源ID', 'com.app:id/ok', true],
      ['contentDescription', '描述', '确认按钮', true],
      ['boundsInScreen', '边界', '[12,40,708,160]', false],
      ['isClickable', '可点击', 'true', false],
      ['isEnabled', '已启用', 'true', false],
      ['isCheckable', '可选中', 'false', false],
      ['isChecked', '已选中', 'false', false],
      ['isEditable', '可编辑', 'false', false],
      ['isFocusable', '可聚焦', 'true', false],
      ['isFocused', '已聚焦', 'false', false],
      ['isLongClickable', '可长按', 'false', false],
      ['isPassword', '密码框', 'false', false],
      ['isScrollable', '可滚动', 'false', false],
      ['isVisibleToUser', '可见', 'true', false],
      ['depth', '深度', '3', false],
      ['childCount', '子节点数', '0', false],
    ])
  })

  it.each<[string, object, string, string | undefined, boolean]>([
    ['no bounds: absent value', {}, 'boundsInScreen', undefined, false],
    ['null bounds', { boundsInScreen: null }, 'boundsInScreen', 'null', false],
    ['missing flag', {}, 'isClickable', 'undefined', false],
    ['missing depth', {}, 'depth', 'undefined', false],
    ['missing text', {}, 'text', '', false],
    ['empty description', { contentDescription: '' }, 'contentDescription', '', false],
    ['numeric text becomes text', { text: 42 }, 'text', '42', true],
    ['class name is never checked', { className: 'X' }, 'className', 'X', false],
  ])('%s', (_name, info, key, value, checked) => {
    const r = row(nodePropRows(info as NodeJson), key)
    expect([r.value, r.checked]).toEqual([value, checked])
  })
})

describe('generateCode', () => {
  const rows = (...pairs: [string, string | undefined, string][]) => pairs.map(([key, value, desc]) => ({ key, value, desc, checked: true }))

  it('writes the whole snippet for the checked rows', () => {
    expect(generateCode(rows(['text', '确定', '文本'], ['isClickable', 'true', '可点击']))).toBe([
      '//代码由tavRin开发者工具自动生成,请根据需要调整',
      'let node = await android.tav.findView({',
      '    text: "确定", //文本',
      '    isClickable: "true", //可点击',
      '})',
      'if (node) {',
      '    let json = await node.toJson()',
      '    log("找到节点", JSON.stringify(json))',
      '} else {',
      '    log("未找到节点")',
      '}',
    ].join('\n'))
  })

  it.each([
    ['quotes and backslashes', 'say "hi" \\ bye', '"say \\"hi\\" \\\\ bye"'],
    ['CR and LF', 'a\r\nb', '"a\\r\\nb"'],
    ['tab and other controls', 'a\tb\u0001', '"a\\tb\\u0001"'],
    ['line and paragraph separators', 'a\u2028b\u2029c', '"a\\u2028b\\u2029c"'],
    ['Chinese unchanged', '设置 → 确定', '"设置 → 确定"'],
  ])('escapes %s onto one line', (_name, value, literal) => {
    const line = generateCode(rows(['text', value, '文本'])).split('\n')[2]
    expect(line).toBe(`    text: ${literal}, //文本`)
    expect(Function(`return ${literal}`)()).toBe(value)
  })

  it('writes a bounds row without value as undefined, and nothing for no rows', () => {
    expect(generateCode(rows(['boundsInScreen', undefined, '边界'])).split('\n')[2]).toBe('    boundsInScreen: undefined, //边界')
    expect(generateCode([])).toBe('')
  })
})

describe('buildNodeSelector', () => {
  const checked = (info: object, ...keys: string[]) =>
    nodePropRows(info as NodeJson).map((r) => ({ ...r, checked: keys.includes(r.key) }))

  it('sends each kind of value as the phone compares it, in row order', () => {
    const selector = buildNodeSelector(checked(full, 'childCount', 'text', 'boundsInScreen', 'isClickable', 'isPassword', 'depth', 'className'))
    expect(Object.entries(selector)).toEqual([
      ['className', 'android.widget.Button'],
      ['text', '确定'],
      ['boundsInScreenLeft', 12],
      ['boundsInScreenTop', 40],
      ['boundsInScreenRight', 708],
      ['boundsInScreenBottom', 160],
      ['isClickable', true],
      ['isPassword', false],
      ['depth', '3'],
      ['childCount', 0],
    ])
  })

  it.each<[string, object, string, Record<string, unknown>]>([
    ['missing bounds add no key', {}, 'boundsInScreen', {}],
    ['null bounds add no key', { boundsInScreen: null }, 'boundsInScreen', {}],
    ['three numbers add no key', { boundsInScreen: [1, 2, 3] }, 'boundsInScreen', {}],
    ['text numbers add no key', { boundsInScreen: ['1', 2, 3, 4] }, 'boundsInScreen', {}],
    ['missing flag is false', {}, 'isEnabled', { isEnabled: false }],
    ['signed count', { childCount: '-3x' }, 'childCount', { childCount: -3 }],
    ['missing count is null', {}, 'childCount', { childCount: null }],
    ['count with a leading blank is null', { childCount: ' 4' }, 'childCount', { childCount: null }],
    ['empty text stays text', { text: '' }, 'text', { text: '' }],
  ])('%s', (_name, info, key, want) => {
    expect(buildNodeSelector(checked(info, key))).toEqual(want)
  })
})
