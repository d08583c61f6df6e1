import type { FitRule } from './boxes'

// How the node page fits its window, for the checks in Chromium and in the real window.

export const NODE_FIT: FitRule[] = [
  { kind: 'rows', name: 'property rows', selector: '.props-card tbody tr', min: 5 },
  { kind: 'whole', name: 'property header', selector: '.props-card th' },
  { kind: 'sideways', name: 'tree rows', selector: '.tree-body .node-row', scroller: '.tree-side-bar' },
]
