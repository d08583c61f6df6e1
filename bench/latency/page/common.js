// Page side of the latency benchmark, shared part: the app's services, element boxes in
// window coordinates, deadline waits that name what they waited for, the time the page
// spends in chosen store calls during an action, and the longest gap between frames.
// The driver watches the whole window after each input; an action names parts of it
// (the picture, the log panel, ...) to be timed on their own as well.
// The files of this folder are joined in one script (see bench/latency/pageScript.ts);
// each adds its setups and actions to the two tables below.
const setups = {}
const actions = {}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const frame = () => new Promise((r) => requestAnimationFrame(() => r()))
const frames = async (n = 2) => {
  for (let i = 0; i < n; i++) await frame()
}

/** Waits until `check()` gives something truthy; fails naming `what` after `ms`. */
async function until(what, check, ms = 10000) {
  const end = performance.now() + ms
  for (;;) {
    const found = check()
    if (found) return found
    if (performance.now() > end) throw new Error(`timed out after ${ms} ms waiting for ${what}`)
    await sleep(16)
  }
}

function service(name) {
  const app = document.querySelector('#app') && document.querySelector('#app').__vue_app__
  if (!app) throw new Error('the app is not mounted yet')
  const provides = app._context.provides
  const key = Object.getOwnPropertySymbols(provides).find((s) => s.description === name)
  if (!key) throw new Error(`no service ${name}`)
  return provides[key]
}

const textOf = (e) => e.textContent.trim()
const byText = (selector, text, root = document) => [...root.querySelectorAll(selector)].find((e) => textOf(e) === text)
function element(what, selector, text, root = document) {
  const found = text === undefined ? root.querySelector(selector) : byText(selector, text, root)
  if (!found) throw new Error(`no ${what} (${selector}${text === undefined ? '' : ' "' + text + '"'})`)
  return found
}
const visible = (e) => {
  const r = e.getBoundingClientRect()
  return r.width > 0 && r.height > 0
}

/** The part of `rect` inside the window, in whole pixels. */
function clip(rect) {
  const x = Math.max(0, Math.floor(rect.left))
  const y = Math.max(0, Math.floor(rect.top))
  const right = Math.min(innerWidth, Math.ceil(rect.right))
  const bottom = Math.min(innerHeight, Math.ceil(rect.bottom))
  if (right <= x || bottom <= y) throw new Error(`region outside the window: ${JSON.stringify(rect)}`)
  return { x, y, width: right - x, height: bottom - y }
}
const region = (e) => clip(e.getBoundingClientRect())
function centre(e) {
  const r = e.getBoundingClientRect()
  if (r.width === 0 || r.height === 0) throw new Error(`not shown: ${e.className || e.tagName}`)
  return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }
}
/** The parts of `selectors` (name: selector) that are shown, as regions. */
function partsOf(selectors) {
  const parts = {}
  for (const [name, selector] of Object.entries(selectors)) {
    const e = document.querySelector(selector)
    if (e && visible(e)) parts[name] = region(e)
  }
  return parts
}
const click = (e, parts = {}) => ({ input: { kind: 'click', ...centre(e) }, parts })

// Before each input: no text field keeps a blinking caret, and the toasts of earlier
// actions have gone (their fade would be counted as this action's).
async function quietPage() {
  const a = document.activeElement
  if (a && (a.tagName === 'TEXTAREA' || (a.tagName === 'INPUT' && !a.readOnly))) a.blur()
  await until('the toasts of an earlier action to go', () => !document.querySelector('.el-message'), 8000)
}

// Time inside wrapped methods since the last reset: each wrapper is installed once per
// object and method, and an async method counts until its promise settles.
const timing = {
  ms: {},
  calls: {},
  reset() {
    this.ms = {}
    this.calls = {}
  },
  wrap(target, name, label = name) {
    const marks = target.__latencyWrapped || (target.__latencyWrapped = {})
    if (marks[name]) return
    marks[name] = true
    const original = target[name]
    if (typeof original !== 'function') throw new Error(`${label} is not a method`)
    const note = (t0) => {
      this.ms[label] = (this.ms[label] || 0) + performance.now() - t0
      this.calls[label] = (this.calls[label] || 0) + 1
    }
    target[name] = function (...args) {
      const t0 = performance.now()
      let result
      try {
        result = original.apply(this, args)
      } catch (e) {
        note(t0)
        throw e
      }
      if (result && typeof result.then === 'function') return result.finally(() => note(t0))
      note(t0)
      return result
    }
  },
  /** The summed time of `labels`, once each of them ran at least once. */
  async total(labels, what, ms = 30000) {
    await until(`${what}: a call of ${labels.join(', ')}`, () => labels.every((l) => this.calls[l] > 0), ms)
    return labels.reduce((sum, l) => sum + this.ms[l], 0)
  },
}

// The longest time between two animation frames from `reset` until `stop`.
const frameGaps = {
  longest: 0,
  last: 0,
  running: false,
  reset() {
    this.longest = 0
    this.last = performance.now()
    if (this.running) return
    this.running = true
    const tick = (now) => {
      if (!this.running) return
      this.longest = Math.max(this.longest, now - this.last)
      this.last = now
      requestAnimationFrame(tick)
    }
    requestAnimationFrame(tick)
  },
  stop() {
    this.running = false
    return this.longest
  },
}

/** The menu entry of a page, by its text. */
const menuEntry = (menu) => element(`menu entry ${menu}`, '.el-menu-item', menu)

/** Goes to a page by its menu entry (a setup step, not measured). */
async function goTo(path, menu, marker) {
  if (location.pathname !== path || !document.querySelector(marker)) {
    menuEntry(menu).click()
    await until(`page ${path}`, () => location.pathname === path && document.querySelector(marker), 20000)
  }
  await frames(2)
}

// The host's file dialog answers with the next queued path; everything else goes to the host.
const dialogAnswers = []
function answerDialogs() {
  const bridge = window.__TAVRIN_BRIDGE__
  if (bridge.__latencyDialogs) return
  bridge.__latencyDialogs = true
  const invoke = bridge.invoke.bind(bridge)
  bridge.invoke = (cmd, args, options) => {
    if (cmd === 'plugin:dialog|open' && dialogAnswers.length > 0) return Promise.resolve(dialogAnswers.shift())
    return invoke(cmd, args, options)
  }
}

// The newest log lines, which often say why the page did not do what was waited for.
function lastLog(n = 3) {
  try {
    return service('LogStore')
      .getLogs()
      .slice(-n)
      .map((e) => `[${e.tag}] ${e.content}`.slice(0, 200))
      .join(' | ')
  } catch {
    return ''
  }
}

/** Runs `work`, failing with `what`, the reason and the newest log lines. */
async function named(what, work) {
  try {
    return await work()
  } catch (e) {
    throw new Error(`${what}: ${(e && e.message) || e} (log: ${lastLog()})`)
  }
}

// Runs an action's part by name, with a readable error naming the action.
async function runPart(part, name, options) {
  const action = actions[name]
  if (!action) throw new Error(`no action ${name}`)
  return named(`${name} (${part})`, async () => {
    if (part === 'prepare') await quietPage()
    return action[part](options || {})
  })
}
