import type { FitRule, ViewCheck } from './boxes'

// Every element the image tool page places, for the visibility checks in Chromium
// and in the real window.

const BUTTONS = ['载入', '截图', '剪裁', '灰度', '二值化', '去背景', '反转', '上一张', '下一张']

/** The contents of one search tab. */
export const imagePane = (tab: string) => `[id="pane-${tab}"]`

/** What shows whichever tab is chosen. */
export const IMAGE_CHECKS: ViewCheck[] = [
  { name: 'device selector', selector: '.tool-toolbar .device-selector' },
  ...BUTTONS.map((name, index) => ({ name, selector: '.button-column .el-button', index })),
  { name: 'background group', selector: '.bg-group' },
  { name: 'background field', selector: '.bg-field input' },
  { name: 'zoom switch', selector: '.zoom-switch' },
  { name: 'main canvas', selector: '.main-canvas' },
  { name: 'magnifier', selector: '.lens-box' },
  { name: 'point line', selector: '.point-line', text: true },
  // Tab labels by their text: the library draws each tab a pixel over its frame.
  ...['找图', '找色', 'OCR', 'YOLO'].map((name, index) => ({ name: `tab ${name}`, selector: '.search-tabs .el-tabs__item', index, text: true })),
  ...['删除选中', '清空'].map((name, index) => ({ name, selector: '.colors-buttons .el-button', index })),
  ...['ID', '颜色', '坐标', '颜色代码'].map((name, i) => ({ name: `column ${name}`, selector: '.color-list th .cell', index: i + 1, text: true })),
  { name: 'result word', selector: '.result-header b', text: true },
  { name: 'history chain', selector: '.history-chain' },
  { name: 'snippet text', selector: '.code-text textarea' },
  { name: 'right divider', selector: '.row-divider' },
  { name: 'log divider', selector: '.tool-divider' },
  { name: 'log level filter', selector: '.log-panel .el-select' },
  ...['导出', '清空'].map((name, index) => ({ name: `log ${name}`, selector: '.log-panel .el-button', index })),
  { name: 'log entries', selector: '.log-area' },
]

/** What shows only while its tab is chosen, by tab. */
export const IMAGE_TAB_CHECKS: [string, ViewCheck[]][] = [
  [
    '找图',
    [
      { name: 'template preview', selector: `${imagePane('找图')} .preview-canvas` },
      { name: 'template name', selector: `${imagePane('找图')} .file-name`, text: true },
      { name: '导入', selector: `${imagePane('找图')} .el-button`, index: 0 },
      { name: 'image similarity', selector: `${imagePane('找图')} .sim-field` },
      { name: 'image 测试', selector: `${imagePane('找图')} .el-button`, index: 1 },
    ],
  ],
  [
    '找色',
    [
      { name: 'colour count', selector: `${imagePane('找色')} .file-name`, text: true },
      { name: 'colour similarity', selector: `${imagePane('找色')} .sim-field` },
      { name: 'colour 测试', selector: `${imagePane('找色')} .el-button` },
    ],
  ],
  [
    'OCR',
    [
      { name: 'OCR similarity', selector: `${imagePane('OCR')} .sim-field` },
      { name: 'OCR 测试', selector: `${imagePane('OCR')} .el-button` },
    ],
  ],
  ['YOLO', [{ name: 'YOLO text', selector: `${imagePane('YOLO')} .yolo`, text: true }]],
]

/** The page's areas, which must not overlap one another. */
export const IMAGE_AREAS = ['.tool-toolbar', '.picture-area', '.button-column', '.right-column', '.tool-divider', '.tool-log']

/** How the page fits its window, whatever its size: nothing to scroll to reach. */
export const IMAGE_FIT: FitRule[] = [
  { kind: 'inside', name: 'button column', selector: '.button-column > *', container: '.button-column' },
  { kind: 'rows', name: 'colour rows', selector: '.color-list .el-table__body tr', min: 3 },
  { kind: 'whole', name: 'colour header', selector: '.color-list th' },
  { kind: 'oneLine', name: 'result word', selector: '.result-header b' },
  { kind: 'textLines', name: 'snippet text', selector: '.code-text textarea', min: 3 },
]

/** The controls around the back and forward buttons, which their tooltips must leave bare. */
const STEP_NEIGHBOURS = [
  '.button-column .el-button',
  '.button-column .el-switch',
  '.bg-field',
  '.colors-buttons .el-button',
  '.color-list .el-checkbox',
  '.search-tabs .el-tabs__item',
  '.search-tabs .el-button',
  '.search-tabs .el-input',
  '.tool-toolbar .el-select',
  '.tool-toolbar .el-button',
]

/** Each tooltip of the button column: the button to point at and the rule while it shows. */
export const IMAGE_TIPS: { tip: string; button: string; rule: FitRule }[] = ['上一张', '下一张'].map((tip) => ({
  tip,
  button: `.button-column [aria-label="${tip}"]`,
  rule: { kind: 'tipClear', name: `${tip} tooltip`, tip, others: STEP_NEIGHBOURS },
}))
