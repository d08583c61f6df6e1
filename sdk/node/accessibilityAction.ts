// Android's accessibility node actions: the n-th name has the value 2^n.
const NAMES = [
  'FOCUS', 'CLEAR_FOCUS', 'SELECT', 'CLEAR_SELECTION', 'CLICK', 'LONG_CLICK',
  'ACCESSIBILITY_FOCUS', 'CLEAR_ACCESSIBILITY_FOCUS', 'NEXT_AT_MOVEMENT_GRANULARITY',
  'PREVIOUS_AT_MOVEMENT_GRANULARITY', 'NEXT_HTML_ELEMENT', 'PREVIOUS_HTML_ELEMENT',
  'SCROLL_FORWARD', 'SCROLL_BACKWARD', 'COPY', 'PASTE', 'CUT', 'SET_SELECTION',
  'EXPAND', 'COLLAPSE', 'DISMISS', 'SET_TEXT',
] as const

export const AccessibilityAction = Object.freeze(
  Object.fromEntries(NAMES.map((name, n) => [name, 2 ** n])),
) as Readonly<Record<(typeof NAMES)[number], number>>
