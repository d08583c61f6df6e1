// Page side of the latency benchmark, the image page: a picture loaded through the 载入
// button (the file dialog answered), a template through 导入, the colour list, and each
// click the page answers on its picture: 截图, the four edits, a step back and forward,
// a crop drag, 找色 and 找图. Each action starts from the loaded picture as its last step.
const imageStore = () => service('ImageStore')
const imagePage = {
  loadIndex: -1,
  width: 0,
  height: 0,
}
const currentStep = () => {
  const store = imageStore()
  const step = store.showImgHistory[store.showImgIndex]
  return step ? step.desc : ''
}
const toolButton = (label) => element(`button ${label}`, '.button-column button', label)
const imageParts = () =>
  partsOf({ picture: '.picture-area', buttons: '.button-column', code: '.result-column', colours: '.colors-column', log: '.log-panel' })

function timeImageCalls() {
  const store = imageStore()
  for (const name of ['getScreenshot', 'cvtColor', 'binaryThreshold', 'delBackground', 'swapColors', 'lastImage', 'nextImage', 'onCanvasMouseUp', 'findColor'])
    timing.wrap(store, name)
  timing.wrap(service('CvTools'), 'findImg')
}

/** The loaded picture shown again as the current step, nothing drawn over it. */
async function backToPicture() {
  const store = imageStore()
  if (imagePage.loadIndex < 0) throw new Error('no picture loaded')
  if (store.isCutting) store.cancelCutting()
  const step = store.showImgHistory[imagePage.loadIndex]
  if (!step || step.desc !== '导入图片' || !step.img) throw new Error('the loaded picture left the history')
  while (store.showImgIndex > imagePage.loadIndex) store.lastImage()
  if (store.showImgIndex !== imagePage.loadIndex) throw new Error(`history at ${store.showImgIndex}, the picture at ${imagePage.loadIndex}`)
  store.drawCurrentImage()
  await frames(2)
}

async function showTab(label) {
  const tab = element(`tab ${label}`, '.search-tabs .el-tabs__item', label)
  if (!tab.classList.contains('is-active')) {
    tab.click()
    await until(`tab ${label}`, () => tab.classList.contains('is-active'), 5000)
  }
  await frames(2)
}
function tabButton(label) {
  const found = [...document.querySelectorAll('.search-tabs .el-tab-pane button')].find((b) => textOf(b) === label && visible(b))
  if (!found) throw new Error(`no ${label} button on the open tab`)
  return found
}

setups.picture = async ({ path, width, height, colors }) => {
  await goTo('/image', '图色', '.main-canvas')
  timeImageCalls()
  const store = imageStore()
  if (store.isCutting) store.cancelCutting()
  const before = store.showImg
  dialogAnswers.push(path)
  toolButton('载入').click()
  await until(`the picture ${path}`, () => store.showImg !== before && currentStep() === '导入图片', 20000)
  const canvas = store.pmCanvas
  if (canvas.width !== width || canvas.height !== height) throw new Error(`loaded ${canvas.width}x${canvas.height}, wanted ${width}x${height}`)
  imagePage.loadIndex = store.showImgIndex
  imagePage.width = width
  imagePage.height = height
  // The colours 找色, 去背景 and 反转 work with, all of them ticked in the list.
  store.uiDisabled.colorList = colors.map((c) => ({ xy: `${c.x},${c.y}`, rgb: c.rgb.join(',') }))
  const boxes = () => [...document.querySelectorAll('.color-list .el-table__body .el-checkbox')]
  await until('the colour rows', () => boxes().length === colors.length, 5000)
  for (const box of boxes()) if (!box.classList.contains('is-checked')) box.click()
  await until('the colour rows ticked', () => boxes().every((b) => b.classList.contains('is-checked')), 5000)
  await frames(2)
  return { loadIndex: imagePage.loadIndex }
}

setups.template = async ({ path, name }) => {
  await goTo('/image', '图色', '.main-canvas')
  await showTab('找图')
  dialogAnswers.push(path)
  tabButton('导入').click()
  await until(`the template ${name}`, () => imageStore().uiDisabled.findImgFileName === name, 10000)
  return {}
}

/** The image page with the simulated phone as the current device. */
setups.phone = async ({ address, port }) => {
  const manager = service('CoreDeviceManager')
  if (!manager.getDeviceMap().has(address)) {
    const ok = await manager.connectToDevice(address, port, 'bench')
    if (!ok) throw new Error(`the phone at ${address}:${port} did not connect`)
  }
  if (!manager.selectDevice(address)) throw new Error(`no device ${address}`)
  await goTo('/image', '图色', '.main-canvas')
  timeImageCalls()
  return {}
}

// 截图 replaces a grey picture with the phone's coloured one, so each one shows.
actions.shot = {
  async prepare() {
    const store = imageStore()
    if (store.showImg) await store.cvtColor()
    await frames(2)
    timing.reset()
    return click(toolButton('截图'), imageParts())
  },
  async finish() {
    const computeMs = await timing.total(['getScreenshot'], '截图')
    if (currentStep() !== '截图') throw new Error(`the last step is ${currentStep()}, not 截图`)
    return { computeMs }
  },
}

const EDITS = {
  grey: { label: '灰度', call: 'cvtColor', step: '灰度' },
  threshold: { label: '二值化', call: 'binaryThreshold', step: '二值化' },
  background: { label: '去背景', call: 'delBackground', step: '去背景' },
  swap: { label: '反转', call: 'swapColors', step: '反转' },
}
actions.edit = {
  async prepare({ op }) {
    await backToPicture()
    timing.reset()
    return click(toolButton(EDITS[op].label), imageParts())
  },
  async finish({ op }) {
    const edit = EDITS[op]
    const computeMs = await timing.total([edit.call], edit.label)
    if (currentStep() !== edit.step) throw new Error(`the last step is ${currentStep()}, not ${edit.step}`)
    return { computeMs }
  },
}

// A step back from an edit to the picture, and forward again.
actions.step = {
  async prepare({ dir }) {
    const store = imageStore()
    await backToPicture()
    if (store.showImgHistory.length <= imagePage.loadIndex + 1) await store.cvtColor()
    if (dir === 'back' && store.showImgIndex === imagePage.loadIndex) store.nextImage()
    if (dir === 'forward' && store.showImgIndex !== imagePage.loadIndex) store.lastImage()
    await frames(2)
    timing.reset()
    const label = dir === 'back' ? '上一张' : '下一张'
    return click(element(`button ${label}`, `.button-column button[aria-label="${label}"]`), imageParts())
  },
  async finish({ dir }) {
    const call = dir === 'back' ? 'lastImage' : 'nextImage'
    const computeMs = await timing.total([call], dir)
    const want = imagePage.loadIndex + (dir === 'back' ? 0 : 1)
    await until(`history step ${want}`, () => imageStore().showImgIndex === want, 5000)
    return { computeMs }
  },
}

// 剪裁 pressed (not measured) and its hint toast waited out, then a drag across the middle of
// the shown picture; timed from the release.
actions.crop = {
  async prepare() {
    const store = imageStore()
    await backToPicture()
    toolButton('剪裁').click()
    await until('crop mode', () => store.isCutting, 5000)
    // 剪裁's hint toast ends its life and fades out 3 s after the press: a change of that
    // click, which would land in the drag's watch.
    await until('the 剪裁 hint to go', () => !document.querySelector('.el-message'), 8000)
    await frames(2)
    timing.reset()
    const r = element('main canvas', '.main-canvas').getBoundingClientRect()
    const at = (fx, fy) => ({ x: Math.round(r.left + r.width * fx), y: Math.round(r.top + r.height * fy) })
    return { input: { kind: 'drag', from: at(0.3, 0.3), to: at(0.7, 0.6) }, parts: imageParts() }
  },
  async finish() {
    const computeMs = await timing.total(['onCanvasMouseUp'], 'crop')
    if (currentStep() !== '剪裁') throw new Error(`the last step is ${currentStep()}, not 剪裁`)
    return { computeMs }
  },
}

// The searches draw their find over the picture: it is drawn clean before each.
const SEARCHES = {
  color: { tab: '找色', call: 'findColor' },
  image: { tab: '找图', call: 'findImg' },
}
actions.search = {
  async prepare({ kind }) {
    await showTab(SEARCHES[kind].tab)
    await backToPicture()
    timing.reset()
    return click(tabButton('测试'), imageParts())
  },
  async finish({ kind }) {
    const computeMs = await timing.total([SEARCHES[kind].call], SEARCHES[kind].tab)
    if (kind === 'color') await until('the 找色 result', () => document.querySelector('.color-result'), 5000)
    return { computeMs }
  },
}
