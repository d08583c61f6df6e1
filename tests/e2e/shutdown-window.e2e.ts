import { execFileSync } from 'node:child_process'
import { describe, expect, it } from 'vitest'
import { PAGE_PRELUDE } from './support/pagePrelude'
import { startProbe } from './support/probe'
import { roundCount, runShutdownRounds, START_COMMANDS } from './support/shutdownRounds'
import { wmDisplayFixture, XWindow } from './support/wmDisplay'

// The real window ended while its page's exec-ps commands run: two executed and two
// spawned builds stream lines, and at a seeded moment the host gets SIGTERM or a
// person closes it with the title bar's button and confirms. Every round it must
// exit with 0, without a sanitizer report, and take its programs with it.

const wm = wmDisplayFixture()

/** Centre of an element in page pixels. */
const CENTRE = `(e) => {
  const r = e.getBoundingClientRect()
  return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]
}`

// With "close", the page reports the close button, waits for the question and its
// box to settle, then starts the commands, so the confirmation can come at any moment
// of their run; it reports where 确定 is once the commands run.
const page = (cwd: string, ending: string) => `
  const centre = ${CENTRE}
  const startCommands = ${START_COMMANDS}
  const confirmButton = async () => {
    const question = () =>
      [...document.querySelectorAll('.el-message-box')].find((e) => e.textContent.includes('确定要退出程序吗？') && e.getBoundingClientRect().width > 0)
    const box = await until(question, 20000, 'the question 确定要退出程序吗？')
    const moving = box.closest('.el-overlay') ?? box
    let last = ''
    for (let i = 0; i < 100; i++) {
      await frames()
      const r = JSON.stringify(box.getBoundingClientRect())
      if (r === last && !moving.getAnimations({ subtree: true }).length) break
      last = r
    }
    return centre(byText('button', '确定', box))
  }
  onPage('load', async () => {
    const close = await until(() => window.PAGE_LOADED && document.querySelector('.title-bar [role="button"][aria-label="关闭"]'), 50000, 'the title bar')
    await frames()
    let confirm = null
    if (${JSON.stringify(ending)} === 'close') {
      await report({ step: 'close', at: centre(close) })
      confirm = await confirmButton()
    }
    await startCommands(${JSON.stringify(cwd)})
    await report({ step: 'running', confirm })
  })
`

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms))

describe('ending the real window while exec-ps commands run', () => {
  it('exits with 0 every round, by SIGTERM or by the title bar, and takes its programs with it', async () => {
    const failures = await runShutdownRounds('the real window', ['SIGTERM', 'close'], async (round) => {
      const probe = startProbe(`${PAGE_PRELUDE}\n${page(round.cwd, round.plan.ending)}`, wm.env)
      let stderr = ''
      probe.process.stderr!.on('data', (d) => (stderr += d))
      round.host(probe.process, () => stderr)
      const step = async (name: string) => {
        const { data } = (await probe.next('report', 90_000)) as unknown as { data: { step?: string; error?: string; at?: number[]; confirm?: number[] } }
        if (data.step !== name) throw new Error(`the page reported ${JSON.stringify(data)} where "${name}" was due`)
        return data
      }
      const click = () => execFileSync('xdotool', ['click', '1'], { env: wm.env })
      const window = round.plan.ending === 'close' ? await XWindow.of(probe.process.pid!, wm.env) : undefined
      if (window) {
        window.pointAt(...((await step('close')).at as [number, number]))
        click()
      }
      const { confirm } = await step('running')
      await round.programsRunning()
      if (window) window.pointAt(...(confirm as [number, number]))
      await sleep(round.plan.delayMs)
      const at = performance.now()
      if (window) click()
      else process.kill(probe.process.pid!, 'SIGTERM')
      return at
    })
    expect(failures).toEqual([])
  }, roundCount() * 120_000)
})
