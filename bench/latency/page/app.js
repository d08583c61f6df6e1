// Page side of the latency benchmark, the shell: start-up (OpenCV ready, the log filled
// through the LogStore service), the four page switches by their menu entries and the
// log panel's level filter.
const PAGES = {
  home: { path: '/', menu: '连接', marker: '.home-container' },
  image: { path: '/image', menu: '图色', marker: '.main-canvas' },
  node: { path: '/node', menu: '节点', marker: '.node-tool' },
  project: { path: '/project', menu: '项目', marker: '.project-tool' },
}

setups.boot = async ({ entries = 1000 }) => {
  await until('the app to mount', () => window.PAGE_LOADED, 30000)
  await until('OpenCV', () => service('CvTools'), 10000)
  const t0 = performance.now()
  await Promise.race([
    service('CvTools').init(),
    sleep(90000).then(() => Promise.reject(new Error('OpenCV was not ready within 90 s'))),
  ])
  const cvWaitMs = performance.now() - t0
  const log = service('LogStore')
  // Lines of the lengths a session writes: short ones, and some that wrap in the panel.
  for (let i = 0; log.getLogs().length < entries && i < entries * 2; i++) {
    const text = i % 5 === 0 ? '命令输出 ' + i + ' ' + 'npm WARN deprecated package@1.0.0: '.repeat(1 + (i % 4)) : '第 ' + i + ' 行'
    if (i % 11 === 0) log.warn('项目管理', text)
    else if (i % 13 === 0) log.error('截图', text)
    else log.info('项目管理', text)
  }
  await frames(2)
  answerDialogs()
  return { innerWidth, innerHeight, devicePixelRatio, entries: log.getLogs().length, cvWaitMs }
}

/** Goes to a page without measuring (`page` a key of PAGES). */
setups.page = async ({ page }) => {
  const p = PAGES[page]
  await goTo(p.path, p.menu, p.marker)
  return { path: location.pathname }
}

// A switch by the menu entry; from the page itself (as after a restarted window) it
// first goes to another page, unmeasured.
actions.switch = {
  async prepare({ page }) {
    const p = PAGES[page]
    if (location.pathname === p.path) {
      const other = PAGES[page === 'home' ? 'image' : 'home']
      await goTo(other.path, other.menu, other.marker)
    }
    return click(menuEntry(p.menu), partsOf({ page: '.page-area', menu: '.side-menu' }))
  },
  async finish({ page }) {
    const p = PAGES[page]
    await until(`page ${p.path}`, () => location.pathname === p.path && document.querySelector(p.marker), 20000)
    return {}
  },
}

const LEVELS = { all: { label: '全部', level: '' }, error: { label: 'ERROR', level: 'error' } }
const shownFor = (level) => {
  const logs = service('LogStore').getLogs()
  return level ? logs.filter((e) => e.level === level).length : logs.length
}
const openOption = (label) =>
  [...document.querySelectorAll('.el-select-dropdown__item')].find((e) => textOf(e) === label && visible(e))

// The filter's select opened by a click (not measured), then an option picked.
actions.filterOpen = {
  async prepare() {
    return click(element('level filter', '.log-panel .el-select'))
  },
  async finish() {
    await until('the level options', () => openOption('ERROR'), 5000)
    return {}
  },
}
actions.filter = {
  async prepare({ to }) {
    const option = await until(`the option ${LEVELS[to].label}`, () => openOption(LEVELS[to].label), 5000)
    // The rows: the log panel's body less the open drop-down, whose closing fade is the select's own.
    const body = element('log rows', '.log-panel .el-card__body')
    const dropDown = option.closest('.el-popper') || option.closest('.el-select-dropdown')
    const exclude = []
    if (dropDown) {
      const r = dropDown.getBoundingClientRect()
      if (r.right > 0 && r.bottom > 0 && r.left < innerWidth && r.top < innerHeight) exclude.push(clip(r))
    }
    return click(option, { rows: { rect: region(body), exclude }, log: region(element('log panel', '.log-panel')) })
  },
  // The panel lays out only the rows in view: done when they are all of the chosen
  // level and the last one is the newest such entry.
  async finish({ to }) {
    const level = LEVELS[to].level
    const logs = service('LogStore').getLogs()
    const newest = [...logs].reverse().find((e) => !level || e.level === level)
    const tagOf = (row) => (level ? row.textContent.includes(`[${level.toUpperCase()}]`) : true)
    await until(`the ${level || 'all'} rows`, () => {
      const rows = [...document.querySelectorAll('.log-panel .log-entry')]
      return rows.length > 0 && rows.every(tagOf) && rows[rows.length - 1].textContent.includes(newest.content.slice(0, 40))
    }, 10000)
    return { rows: shownFor(level) }
  },
}
