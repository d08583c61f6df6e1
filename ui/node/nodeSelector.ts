import type { NodeSelector } from '@sdk/node/tavTav.ts'
import { validBounds } from './nodeBounds.ts'
import type { NodePropRow } from './nodeProps.ts'

const FLAG_KEYS = new Set([
  'isClickable', 'isLongClickable', 'isEnabled', 'isFocused', 'isFocusable', 'isChecked',
  'isCheckable', 'isScrollable', 'isVisibleToUser', 'isEditable', 'isPassword',
])

/** The query the phone searches with: wanted values as the phone compares them. */
export type NodeQuery = Record<string, NodeSelector[string] | null>

function parsedBounds(text: string | undefined) {
  if (text === undefined) return undefined
  try {
    return validBounds(JSON.parse(text))
  } catch {
    return undefined
  }
}

/**
 * The selector of the checked rows, keys in row order: bounds as four numbers, flags as
 * booleans, `childCount` as the integer its text begins with (null when none), other
 * values as their text.
 */
export function buildNodeSelector(rows: readonly NodePropRow[]): NodeQuery {
  const selector: NodeQuery = {}
  for (const row of rows) {
    if (!row.checked) continue
    const text = row.value
    if (row.key === 'boundsInScreen') {
      const bounds = parsedBounds(text)
      if (!bounds) continue
      ;[selector.boundsInScreenLeft, selector.boundsInScreenTop, selector.boundsInScreenRight, selector.boundsInScreenBottom] = bounds
    } else if (FLAG_KEYS.has(row.key)) {
      selector[row.key] = text === 'true'
    } else if (row.key === 'childCount') {
      const digits = /^[+-]?\d+/.exec(text ?? '')
      selector[row.key] = digits ? Number.parseInt(digits[0], 10) : null
    } else {
      selector[row.key] = text ?? ''
    }
  }
  return selector
}
