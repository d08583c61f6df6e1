// Page side of the latency benchmark, the project page: a project imported through
// 导入项目 (the folder dialog answered), then its APK build started from the 打包 dialog.
// The build script prints its lines through the page's road (runner, Logger, LogStore,
// the mounted log panel); what counts is the longest gap between two frames from the
// click until the build's end, when the page goes on to the packer's install. The build
// prints `lines` lines (bench/projects/fixture/build.js).
const projectRow = (name) =>
  [...document.querySelectorAll('.project-list .el-table__row')].find((r) => r.textContent.includes(name))
const buildDialog = () =>
  [...document.querySelectorAll('.el-dialog')].find((d) => d.textContent.includes('APK 打包') && visible(d))
const logHas = (text) => service('LogStore').getLogs().some((e) => e.content.includes(text))

setups.project = async ({ folder, name }) => {
  await goTo('/project', '项目', '.project-tool')
  // The page's project manager starts after the page shows; until then 导入项目 only says so.
  const end = performance.now() + 30000
  while (!projectRow(name)) {
    if (performance.now() > end) throw new Error(`the project ${name} did not show in the list within 30 s`)
    dialogAnswers.splice(0, dialogAnswers.length, folder)
    element('导入项目 button', '.project-tool button', '导入项目').click()
    await until(`the project ${name} in the list`, () => projectRow(name), 5000).catch(() => {})
  }
  dialogAnswers.length = 0
  return {}
}

function fill(dialog, placeholder, value) {
  const input = element(`field ${placeholder}`, `input[placeholder="${placeholder}"]`, undefined, dialog)
  input.value = value
  input.dispatchEvent(new Event('input', { bubbles: true }))
}

const build = { started: 0, longestGapMs: 0 }

actions.build = {
  async prepare({ name, icon }) {
    if (!buildDialog()) {
      const row = await until(`the project ${name}`, () => projectRow(name), 10000)
      element('打包 button', 'button', '打包', row).click()
      await until('the 打包 dialog', () => buildDialog(), 10000)
    }
    const dialog = buildDialog()
    fill(dialog, '选择 png 图标路径', icon)
    fill(dialog, 'com.example.app', 'com.tavrin.bench')
    fill(dialog, '12345', '1')
    fill(dialog, 'user@example.com', 'bench@example.com')
    await frames(2)
    // The build's first log line is the first mark that the click landed.
    service('LogStore').clear()
    await frames(2)
    addEventListener(
      'pointerdown',
      () => {
        build.started = performance.now()
        frameGaps.reset()
      },
      { capture: true, once: true },
    )
    return click(element('开始打包 button', 'button', '开始打包', dialog), partsOf({ log: '.log-panel' }))
  },
  async finish({ lines }) {
    await until('the build to end', () => logHas('检查 apk-packer 版本') || logHas('前端编译失败'), 600000)
    const buildMs = performance.now() - build.started
    const longestGapMs = frameGaps.stop()
    const failed = logHas('前端编译失败')
    // The packer's install (which fails on this machine's closed registry) ends the dialog's work.
    const dialog = buildDialog()
    await until('the 打包 dialog to settle', () => !dialog || !dialog.querySelector('.is-loading'), 120000)
    if (failed) throw new Error('the build failed')
    // Its next to last line went to stderr: all of them came through.
    if (!logHas(`第 ${lines - 1} 行`)) throw new Error(`the log holds no line ${lines - 1} of the build`)
    return { buildMs, longestGapMs }
  },
}
