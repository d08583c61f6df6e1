// The repaint benchmark's script in the real window (bench/repaint/run.ts): it sets
// up the image and node pages, tells the driver where to click, and records what the
// page does from the click on: the store's calls, every 2D-canvas call with the canvas
// it drew on, and the animation frames with the canvas draws in each.
const R = { armOn: null, t0: null, calls: [], ops: [], frames: [], events: 0 }
const now = () => performance.now()
const rel = (t) => +(t - R.t0).toFixed(1)
const canvasName = (c) => {
  if (!c) return '?'
  if (typeof OffscreenCanvas !== 'undefined' && c instanceof OffscreenCanvas) return `offscreen ${c.width}x${c.height}`
  const cls = (c.className || '').split(' ')[0]
  return cls || (c.isConnected ? 'page canvas' : `detached ${c.width}x${c.height}`)
}

function wrapMethods(proto, names) {
  for (const name of names) {
    const orig = proto[name]
    if (typeof orig !== 'function') continue
    proto[name] = function (...args) {
      const start = now()
      try {
        return orig.apply(this, args)
      } finally {
        if (R.t0 !== null) R.ops.push({ op: name, canvas: canvasName(this.canvas ?? this), at: rel(start), ms: +(now() - start).toFixed(2) })
      }
    }
  }
}
for (const proto of [CanvasRenderingContext2D.prototype, typeof OffscreenCanvasRenderingContext2D !== 'undefined' ? OffscreenCanvasRenderingContext2D.prototype : null]) {
  if (proto) wrapMethods(proto, ['drawImage', 'putImageData', 'getImageData', 'strokeRect', 'fillRect', 'stroke', 'clearRect', 'createImageData'])
}
wrapMethods(HTMLCanvasElement.prototype, ['toDataURL', 'toBlob', 'getContext'])
for (const dim of ['width', 'height']) {
  const desc = Object.getOwnPropertyDescriptor(HTMLCanvasElement.prototype, dim)
  Object.defineProperty(HTMLCanvasElement.prototype, dim, {
    get: desc.get,
    set(v) {
      const start = now()
      desc.set.call(this, v)
      if (R.t0 !== null) R.ops.push({ op: 'set ' + dim, canvas: canvasName(this), at: rel(start), ms: +(now() - start).toFixed(2) })
    },
    configurable: true,
  })
}

// Each frame: when its callbacks ran, and when a message posted from them ran, which
// is after the frame's style, layout and paint.
const afterFrame = new MessageChannel()
afterFrame.port1.onmessage = (e) => {
  const f = R.frames[e.data]
  if (f) f.painted = rel(now())
}
// A chain of messages: a gap between two shows the page busy for that long.
const ticker = new MessageChannel()
ticker.port1.onmessage = () => {
  const t = now()
  if (R.lastTick !== undefined && t - R.lastTick > 8) R.busy.push([rel(R.lastTick), +(t - R.lastTick).toFixed(0)])
  R.lastTick = t
  if (t - R.t0 < 700) ticker.port2.postMessage(0)
}
function startClock() {
  R.t0 = now()
  R.handlerAt = 0
  R.frames = []
  R.busy = []
  R.lastTick = undefined
  queueMicrotask(() => ticker.port2.postMessage(0))
  const end = R.t0 + 1500
  const frame = () => {
    R.frames.push({ at: rel(now()), draws: R.ops.filter((o) => o.canvas !== 'lens-canvas' && /drawImage|putImageData|strokeRect|fillRect/.test(o.op)).length })
    afterFrame.port2.postMessage(R.frames.length - 1)
    if (now() < end) requestAnimationFrame(frame)
  }
  requestAnimationFrame(frame)
}
for (const type of ['click', 'pointerup']) {
  addEventListener(type, (event) => {
    if (R.armOn !== type) return
    R.armOn = null
    startClock()
  }, true)
}

const until = async (find, ms = 30000) => {
  const end = Date.now() + ms
  for (;;) {
    const found = find()
    if (found) return found
    if (Date.now() > end) throw new Error('not in time: ' + find)
    await new Promise((r) => setTimeout(r, 50))
  }
}
const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))
const byText = (selector, text, root = document) => [...root.querySelectorAll(selector)].find((e) => e.textContent.trim() === text)
const box = (el) => {
  const r = el.getBoundingClientRect()
  return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)]
}
const centre = (el) => {
  const [x, y, w, h] = box(el)
  return [Math.round(x + w / 2), Math.round(y + h / 2)]
}
const service = (name) => {
  const provides = document.querySelector('#app').__vue_app__._context.provides
  const key = Object.getOwnPropertySymbols(provides).find((s) => s.description === name)
  return provides[key]
}

// Each store call the page makes, with its start and end from the click.
function wrapCalls(target, names, label) {
  for (const name of names) {
    const orig = target[name]
    if (typeof orig !== 'function') continue
    target[name] = function (...args) {
      const start = now()
      const record = (value) => {
        if (R.t0 !== null) R.calls.push({ call: label + name, at: rel(start), ms: +(now() - start).toFixed(1) })
        return value
      }
      const value = orig.apply(this, args)
      return value && typeof value.then === 'function' ? value.then(record) : record(value)
    }
  }
}

async function goTo(label, selector) {
  byText('.el-menu-item', label).click()
  await until(() => document.querySelector(selector))
  await frames()
}

window.__repaint = {
  async setup(ip, template, noTransitions) {
    await until(() => window.PAGE_LOADED)
    const store = service('ImageStore')
    const cv = service('CvTools')
    wrapCalls(store, ['getScreenshot', 'cvtColor', 'binaryThreshold', 'lastImage', 'nextImage', 'findColor', 'executeCutout',
      'selectNode', 'generateCode', 'findNodeByPosition', 'getNodePath', 'drawImage', 'addHistory', 'updateUIState', 'onCanvasMouseMove2', 'updateFangda'], 'store.')
    wrapCalls(cv, ['cvtColor', 'binaryThreshold', 'findImg', 'findColor', 'findMultiColors', 'drawImg'], 'cv.')
    const ok = await service('DeviceStore').connectToDevice(ip, 19010, '测试手机', 'accessibility')
    if (!ok) throw new Error('the device did not connect')
    await goTo('图色', '.main-canvas')
    await cv.init()
    byText('button', '截图').click()
    await until(() => document.querySelector('.history-chain')?.textContent === '截图')
    await frames()
    // One colour from the picture for the colour search, through the context menu.
    const canvas = document.querySelector('.main-canvas')
    const [x, y] = centre(canvas)
    canvas.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 2, buttons: 2, clientX: x, clientY: y, pointerId: 1 }))
    canvas.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, button: 2, clientX: x, clientY: y, pointerId: 1 }))
    ;(await until(() => byText('.alert-menu tr', '添加颜色'))).click()
    await until(() => store.uiDisabled.colorList.length === 1)
    // The template: a 120 × 80 piece of the picture, written as a PNG file and imported.
    const piece = document.createElement('canvas')
    piece.width = 120
    piece.height = 80
    piece.getContext('2d').drawImage(canvas, 300, 600, 120, 80, 0, 0, 120, 80)
    const blob = await new Promise((r) => piece.toBlob(r, 'image/png'))
    const bytes = new Uint8Array(await blob.arrayBuffer())
    await store.options.fs.writeFile(template, bytes)
    const bridge = window.__TAVRIN_BRIDGE__
    const invoke = bridge.invoke.bind(bridge)
    bridge.invoke = (cmd, args, options) => (cmd === 'plugin:dialog|open' ? Promise.resolve(template) : invoke(cmd, args, options))
    byText('button', '导入').click()
    await until(() => store.findImg)
    bridge.invoke = invoke
    await new Promise((r) => setTimeout(r, 3500)) // toasts gone
    // NO_TRANSITIONS: the widget library's transitions off, to tell their frames from the page's.
    if (noTransitions) {
      const style = document.createElement('style')
      style.textContent = '*, *::before, *::after { transition: none !important; animation: none !important }'
      document.head.append(style)
    }
    return { size: [innerWidth, innerHeight], picture: [canvas.width, canvas.height], idleCallback: typeof requestIdleCallback === 'function' }
  },

  /** Where the next action is done and which areas to watch; the clock starts at its click. */
  async prepare(action, clearLog) {
    R.t0 = null
    R.calls = []
    R.ops = []
    const store = service('ImageStore')
    // The log panel as a panel that draws only the rows in view would be: its rows cost
    // every frame in proportion to their number.
    if (clearLog) service('LogStore').clear()
    const areas = {}
    const watch = (name, el) => {
      if (el) areas[name] = box(el)
    }
    let at
    let drag
    let armOn = 'click'
    if (action === 'floor') {
      throw new Error('the floor runs on its own page')
    } else if (action.startsWith('node')) {
      if (action === 'node-reopen') {
        // The node page opened again after the image page; its first pick.
        await goTo('图色', '.main-canvas')
        await new Promise((r) => setTimeout(r, 500))
        await goTo('节点', '.node-canvas')
        await new Promise((r) => setTimeout(r, 1000))
      }
      if (!document.querySelector('.node-canvas')) await goTo('节点', '.node-canvas')
      if (action === 'node-first') {
        // A new screenshot and tree: the next pick is the first on them.
        const tree = store.nodeTreeData
        byText('button', '截图').click()
        await until(() => store.nodeTreeData !== tree && document.querySelector('.el-tree-node[data-key="0-1"]'))
        await until(() => store.showImg && document.querySelector('.node-canvas').width === store.showImg.canvas.width)
        await new Promise((r) => setTimeout(r, 1000))
        R.pick = 0
      }
      const canvas = document.querySelector('.node-canvas')
      watch('canvas', canvas)
      watch('tree', document.querySelector('.tree-body'))
      watch('props', document.querySelector('.props-body'))
      watch('code', document.querySelector('.code-card textarea'))
      const [x, y, w, h] = box(canvas)
      if (action === 'node-row') {
        const rows = [...document.querySelectorAll('.el-tree-node')]
        at = centre(rows[Math.min(2, rows.length - 1)].querySelector('.el-tree-node__content'))
      } else {
        // Points spread over the picture: each pick lands on another node.
        const k = (R.pick = ((R.pick ?? 0) + 1) % 7)
        at = [Math.round(x + w * (0.15 + 0.1 * k)), Math.round(y + h * (0.2 + 0.09 * k))]
      }
    } else {
      if (!document.querySelector('.main-canvas')) await goTo('图色', '.main-canvas')
      const canvas = document.querySelector('.main-canvas')
      watch('canvas', canvas)
      watch('lens', document.querySelector('.lens-canvas'))
      watch('result', document.querySelector('.result-column'))
      const tab = { 'colour search': '找色', 'template search': '找图' }[action]
      if (tab) {
        byText('.search-tabs .el-tabs__item', tab).click()
        await frames()
        await new Promise((r) => setTimeout(r, 400))
        const pane = [...document.querySelectorAll('.search-tabs .el-tab-pane')].find((p) => p.style.display !== 'none')
        at = centre(byText('button', '测试', pane))
      } else if (action === 'crop') {
        byText('button', '剪裁').click()
        await new Promise((r) => setTimeout(r, 3500)) // its toast gone
        const [x, y, w, h] = box(canvas)
        drag = [Math.round(x + w * 0.2), Math.round(y + h * 0.2), Math.round(x + w * 0.7), Math.round(y + h * 0.6)]
        armOn = 'pointerup'
      } else {
        const label = { grey: '灰度', threshold: '二值化' }[action]
        const button = label ? byText('button', label) : document.querySelector(`button[aria-label="${action === 'back' ? '上一张' : '下一张'}"]`)
        if (button.disabled) throw new Error(`${action}: its button is disabled`)
        at = centre(button)
      }
    }
    watch('log', document.querySelector('.log-panel'))
    await frames()
    await new Promise((r) => setTimeout(r, 150))
    R.armOn = armOn
    return { at, drag, areas }
  },

  /** What the page did since the click. */
  collect() {
    const store = service('ImageStore')
    const out = { handlerAt: R.handlerAt, calls: R.calls, ops: R.ops, frames: R.frames, busy: R.busy, chain: store.getHistoryChain() }
    R.t0 = null
    return out
  },

  /** Back to the screenshot's step, so every run starts from the same picture. */
  async rewind() {
    const store = service('ImageStore')
    while (store.showImgIndex > 0) store.lastImage()
    // The marks of the searches go, as after a new screenshot.
    store.drawCurrentImage()
    await frames()
  },
}

// Diagnostics: one change made from script, and the frames that follow it.
window.__repaint.exp = async function (kind, times = 5) {
  const store = service('ImageStore')
  const logs = service('LogStore')
  const out = []
  for (let i = 0; i < times; i++) {
    await new Promise((r) => setTimeout(r, 300))
    R.t0 = now()
    R.ops = []
    R.frames = []
    const canvas = store.pmCanvas
    const items = []
    const walk = (list) => list.forEach((it) => (items.push(it), walk(it.children)))
    walk(store.nodeTreeData)
    const item = items[(i * 37 + 5) % Math.max(1, items.length)]
    if (kind.startsWith('spare-')) {
      const pixels = (R.pixels ??= canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height))
      const c = document.createElement('canvas')
      c.width = pixels.width
      c.height = pixels.height
      const x = c.getContext('2d', { willReadFrequently: true })
      const t0 = now()
      if (kind === 'spare-clear1') x.clearRect(0, 0, 1, 1)
      else if (kind === 'spare-clearall') x.clearRect(0, 0, c.width, c.height)
      else if (kind === 'spare-putblank') x.putImageData(x.createImageData(c.width, c.height), 0, 0)
      const t1 = now()
      await new Promise((r) => setTimeout(r, 100))
      const t2 = now()
      x.putImageData(pixels, 0, 0)
      R.allocMs = (R.allocMs ?? []).concat(`${(t1 - t0).toFixed(1)}+${(now() - t2).toFixed(1)}`)
    } else if (kind === 'alloc-canvas' || kind === 'alloc-offscreen' || kind === 'put-existing') {
      const pixels = (R.pixels ??= canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height))
      const t = now()
      let c
      if (kind === 'put-existing') c = (R.existing ??= document.createElement('canvas'))
      else c = kind === 'alloc-canvas' ? document.createElement('canvas') : new OffscreenCanvas(1, 1)
      c.width = pixels.width
      c.height = pixels.height
      c.getContext('2d', { willReadFrequently: true }).putImageData(pixels, 0, 0)
      R.allocMs = (R.allocMs ?? []).concat(+(now() - t).toFixed(1))
    } else if (kind === 'goto-node') {
      if (i === 0) {
        await goTo('节点', '.node-canvas')
        byText('button', '截图').click()
        await until(() => document.querySelector('.el-tree-node[data-key="0-1"]'))
        await new Promise((r) => setTimeout(r, 1000))
      }
    } else if (kind === 'node-select') store.selectNode(item)
    else if (kind === 'node-rows') store.nodeInfoTableData = store.nodeInfoTableData.map((r) => ({ ...r, value: r.value + i }))
    else if (kind === 'node-code') store.uiDisabled.codeText = 'let x = ' + i
    else if (kind === 'node-expand') store.defaultExpandedKeys = store.getNodePath(item.id)
    else if (kind === 'node-outline') {
      store.drawCurrentImage()
      canvas.getContext('2d').strokeRect(10 * i, 10 * i, 100, 100)
    } else if (kind === 'draw') canvas.getContext('2d').drawImage(store.showImg.canvas, 0, 0)
    else if (kind === 'draw-resize') store.drawImage(store.showImg)
    else if (kind === 'log') logs.info('测试', 'x' + i)
    else if (kind === 'flag') store.uiDisabled.bt_nextImg = !store.uiDisabled.bt_nextImg
    else if (kind === 'lens') store.onCanvasMouseMove2(10 + i, 10 + i)
    else if (kind === 'clear-log') logs.clear()
    else if (kind === 'fill-log') for (let k = 0; k < 200; k++) logs.info('测试', '一行日志 ' + k)
    else if (kind.startsWith('css:')) {
      if (i === 0) {
        const style = document.createElement('style')
        style.textContent = kind.slice(4)
        document.head.append(style)
      }
    } else if (kind === 'hide-log') document.querySelector('.log-area').style.display = 'none'
    else if (kind === 'show-log') document.querySelector('.log-area').style.display = ''
    const done = rel(now())
    await new Promise((resolve) => {
      const frame = () => {
        R.frames.push({ at: rel(now()) })
        afterFrame.port2.postMessage(R.frames.length - 1)
        if (R.frames.length < 4) requestAnimationFrame(frame)
        else setTimeout(resolve, 50)
      }
      requestAnimationFrame(frame)
    })
    out.push(`${done}| ` + R.frames.map((f) => `${f.at}/${f.painted}`).join(' ') + (R.allocMs ? ` alloc ${R.allocMs.at(-1)}` : ''))
  }
  R.t0 = null
  return out
}
