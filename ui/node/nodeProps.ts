import type { NodeJson } from '@sdk/node/tavTav.ts'

/** One property of the selected node; checked rows make up the query. */
export interface NodePropRow {
  key: string
  /** Absent only in the bounds row of a record without bounds. */
  value?: string
  desc: string
  checked: boolean
}

/** The rows in table and snippet order, with their Chinese labels. */
export const NODE_PROPS: readonly { key: string; desc: string }[] = [
  { key: 'className', desc: '类名' },
  { key: 'text', desc: '文本' },
  { key: 'resourceId', desc: '资源ID' },
  { key: 'contentDescription', desc: '描述' },
  { key: 'boundsInScreen', desc: '边界' },
  { key: 'isClickable', desc: '可点击' },
  { key: 'isEnabled', desc: '已启用' },
  { key: 'isCheckable', desc: '可选中' },
  { key: 'isChecked', desc: '已选中' },
  { key: 'isEditable', desc: '可编辑' },
  { key: 'isFocusable', desc: '可聚焦' },
  { key: 'isFocused', desc: '已聚焦' },
  { key: 'isLongClickable', desc: '可长按' },
  { key: 'isPassword', desc: '密码框' },
  { key: 'isScrollable', desc: '可滚动' },
  { key: 'isVisibleToUser', desc: '可见' },
  { key: 'depth', desc: '深度' },
  { key: 'childCount', desc: '子节点数' },
]

const TEXT_KEYS = new Set(['className', 'text', 'resourceId', 'contentDescription'])
const CHECKED_WHEN_SET = new Set(['text', 'resourceId', 'contentDescription'])

const textOf = (value: unknown): string => (value === undefined || value === null ? '' : String(value))

function boundsText(info: NodeJson): string | undefined {
  if (!Object.hasOwn(info, 'boundsInScreen') || info.boundsInScreen === undefined) return undefined
  try {
    return JSON.stringify(info.boundsInScreen) ?? String(info.boundsInScreen)
  } catch {
    return String(info.boundsInScreen)
  }
}

/** The 18 property rows of a node record; text, resource id and description start checked when set. */
export function nodePropRows(info: NodeJson): NodePropRow[] {
  return NODE_PROPS.map(({ key, desc }) => {
    let value: string | undefined
    if (key === 'boundsInScreen') value = boundsText(info)
    else if (TEXT_KEYS.has(key)) value = textOf(info[key])
    else value = String(info[key])
    return { key, value, desc, checked: CHECKED_WHEN_SET.has(key) && value !== '' }
  })
}
