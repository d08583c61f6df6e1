import { execFileSync } from 'node:child_process'
import { readdirSync, readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { describe, expect, it } from 'vitest'
import { viewProblems } from './support/boxes'
import { LOG_ENTRIES_SCRIPT } from './support/logEntries'
import { logRowsIn } from './support/logRows'
import { probeFixture } from './support/probeFixture'
import { until } from './support/until'
import { wmDisplayFixture } from './support/wmDisplay'

// The real window outlives its page's process: killed once, the page loads again as
// after a launch (the home page, a new log) and answers a person's click; killed again
// within a minute, the window shows the reload page instead, whose button brings the
// application back. Screenshots of the reload page at 1280 × 720 and 900 × 600 are kept
// in build/screenshots/.

const SHOTS = fileURLToPath(new URL('../../build/screenshots/', import.meta.url))

/** How each of the host's lines about an end of its page's process starts. */
const ENDED = 'the web process of window main '
const CRASHED = `${ENDED}crashed or was killed: loading the page again`
const TWICE = `${ENDED}crashed or was killed: ended twice within a minute, showing the reload page`
/** The host's window for a second end counting as "soon after" the first. */
const CRASH_WINDOW_MS = 60_000

const wm = wmDisplayFixture()
// Registered after the display, so that its teardown ends the probe while the display is up.
const probe = probeFixture()

/** The pids of the web content processes the host `pid` started (from /proc: parent and name). */
function webProcessesOf(pid: number): number[] {
  const found: number[] = []
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    let stat: string
    try {
      stat = readFileSync(`/proc/${name}/stat`, 'utf8')
    } catch {
      continue // ended meanwhile
    }
    // "pid (comm) state ppid …"; the name may hold spaces and parentheses.
    const open = stat.indexOf('(')
    const close = stat.lastIndexOf(')')
    const comm = stat.slice(open + 1, close)
    const ppid = Number(stat.slice(close + 2).split(' ')[1])
    if (ppid === pid && comm.startsWith('WebKitWebProces')) found.push(Number(name))
  }
  return found
}

// On the application's page: reports where the 图色 entry is once the app has started,
// then, after the test's click there, what the image page shows and what the log
// holds, and marks the log for the next load to miss. On the reload page: reports its
// text and button, again after each change of the window's size.
const PAGE = `
  ${LOG_ENTRIES_SCRIPT}
  const problems = ${viewProblems.toString()}
  const logRows = ${logRowsIn.toString()}
  const MARK = '崩溃前的记录'
  const box = (e) => {
    const r = e.getBoundingClientRect()
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, centre: [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)] }
  }
  const menuIndex = (e) => [...document.querySelectorAll('.side-menu .el-menu-item')].indexOf(e)
  const reloadPage = async () => {
    let last = ''
    const send = async () => {
      await frames()
      const state = {
        step: 'ended',
        path: location.pathname,
        size: [innerWidth, innerHeight],
        text: document.querySelector('p')?.textContent,
        buttons: [...document.querySelectorAll('button')].map((b) => b.id + ':' + b.textContent),
        message: box(document.querySelector('p')),
        button: box(document.getElementById('reload')),
        shown: problems([
          { name: 'message', selector: 'p', text: true },
          { name: 'button', selector: '#reload' },
        ]),
      }
      const text = JSON.stringify(state)
      if (text === last) return
      last = text
      await report(state)
    }
    addEventListener('resize', send)
    await send()
  }
  onPage('load', async () => {
    if (location.pathname === '/__page-ended') return reloadPage()
    await until(() => window.PAGE_LOADED && document.querySelector('.version-line')?.textContent === 'v0.1.1' && window.__startUpLogged(), 60000, 'the app started')
    await frames()
    const entry = byText('.side-menu .el-menu-item', '图色')
    await report({ step: 'app', path: location.pathname, entry: menuIndex(entry), at: box(entry).centre, shown: problems([{ name: '图色', selector: '.side-menu .el-menu-item', index: menuIndex(entry) }]) })
    await until(() => location.pathname === '/image' && document.querySelector('.main-canvas') && document.querySelector('.log-area'), 60000, 'the image page after the click')
    await frames()
    const rows = await logRows()
    await report({
      step: 'switched',
      path: location.pathname,
      active: menuIndex(document.querySelector('.side-menu .el-menu-item.is-active')),
      home: document.querySelector('.home-container') !== null,
      shown: problems([{ name: 'canvas', selector: '.main-canvas' }, { name: 'log', selector: '.log-area' }]),
      starts: rows.filter((r) => r.text.endsWith('[系统]程序启动')).length,
      marked: rows.some((r) => r.text.includes(MARK)),
      first: rows[0]?.text,
    })
    window.__logEntries([['info', '测试', MARK]])
  })
`

interface Box {
  left: number
  top: number
  right: number
  bottom: number
  centre: [number, number]
}

/**
 * The page's process ended without the test's kill. WebKit's script engine crashes by
 * itself now and then on a busy machine (a segfault in the engine's library, the kernel
 * logs); the host's answer to that is right, but the scenario's count of ends is off.
 */
class EndedByItself extends Error {}

/** One run of the scenario; throws `EndedByItself` when an end came that it did not cause. */
async function endTheWebProcessTwice() {
  probe.start(PAGE, { env: wm.env })
  const host = probe.probe.process
  let stderr = ''
  host.stderr!.on('data', (d) => (stderr += d))
  const linesOf = (line: string) => stderr.split('\n').filter((l) => l.endsWith(line))
  // The host writes one line for each end of its page's process.
  const ends = () => stderr.split('\n').filter((l) => l.includes(ENDED)).length
  let kills = 0
  try {
    await scenario()
  } catch (e) {
    if (ends() <= kills) throw e
    if (host.exitCode === null) await probe.stop().catch(() => undefined)
    throw new EndedByItself(`the page's process ended ${ends()} times, ${kills} of them by the test; the host wrote:\n${stderr.slice(-3000)}`)
  }

  async function scenario() {
    const window = await probe.window(60_000)
    const xdotool = (...args: string[]) => execFileSync('xdotool', args, { env: wm.env }).toString()
    /**
     * An XTest click at a point of the page. The pointer is moved only when it is not
     * there already: xdotool's synchronous move to where it is waits 15 s for a move.
     */
    const click = (at: [number, number]) => {
      const g = window.geometry()
      const pointer = Object.fromEntries(
        xdotool('getmouselocation', '--shell')
          .trim()
          .split('\n')
          .map((l) => l.split('=')),
      )
      if (Number(pointer.X) !== Math.round(g.x + at[0]) || Number(pointer.Y) !== Math.round(g.y + at[1])) window.pointAt(...at)
      xdotool('click', '1')
    }
    const step = async (name: string) => {
      const data = await probe.report(120_000)
      expect(data.step, `${JSON.stringify(data)}; the host wrote:\n${stderr.slice(-3000)}`).toBe(name)
      return data
    }
    /** The app as after a launch, and a click on 图色 opens the image page with a new log. */
    const appAnswersAClick = async () => {
      const app = await step('app')
      expect(app).toMatchObject({ path: '/', entry: 1, shown: [] })
      click(app.at)
      const switched = await step('switched')
      expect(switched).toMatchObject({ path: '/image', active: 1, home: false, shown: [], starts: 1, marked: false })
      expect(switched.first).toMatch(/\[系统\]程序启动$/)
    }
    const killWebProcess = () => {
      const pids = webProcessesOf(host.pid!)
      expect(pids, 'one web process of the host').toHaveLength(1)
      process.kill(pids[0], 'SIGKILL')
      kills += 1
      return pids[0]
    }
    const line = async (text: string) => {
      try {
        await until(`the line "${text}" on stderr`, () => linesOf(text).length, (n) => n > 0, 30_000)
      } catch (e) {
        throw new Error(`${(e as Error).message}; the host wrote:\n${stderr.slice(-3000)}`)
      }
    }

    await probe.next('loaded', 60_000)
    await appAnswersAClick()

    const first = killWebProcess()
    const firstEnded = performance.now()
    await line(CRASHED)
    await probe.next('loaded', 60_000)
    await appAnswersAClick()
    expect(linesOf(CRASHED), stderr).toHaveLength(1)
    expect(webProcessesOf(host.pid!)).not.toContain(first)

    expect(performance.now() - firstEnded, 'the second end comes within the host’s minute').toBeLessThan(CRASH_WINDOW_MS)
    killWebProcess()
    await line(TWICE)
    await probe.next('loaded', 60_000)
    /** The reload page's report once the window is `width` × `height` (a resize may pass through other sizes). */
    const ended = async (width: number, height: number) => {
      let data = await step('ended')
      while (data.size[0] !== width || data.size[1] !== height) data = await step('ended')
      expect(data).toMatchObject({
        path: '/__page-ended',
        size: [width, height],
        text: '页面进程接连意外结束，已停止自动重新加载。',
        buttons: ['reload:重新加载'],
        shown: [],
      })
      // Centred: across, each of them; down, the two together (the paragraph's margins
      // leave it a few pixels uneven).
      const message = data.message as Box
      const button = data.button as Box
      for (const b of [message, button]) expect(Math.abs((b.left + b.right) / 2 - width / 2), JSON.stringify(b)).toBeLessThanOrEqual(1)
      expect(Math.abs(message.top - (height - button.bottom)), JSON.stringify(data)).toBeLessThanOrEqual(16)
      return data
    }
    await ended(1280, 720)
    window.screenshot(`${SHOTS}page-ended-1280x720.png`)
    window.resize(900, 600)
    await ended(900, 600)
    window.screenshot(`${SHOTS}page-ended-900x600.png`)
    window.resize(1280, 720)
    const restored = await ended(1280, 720)

    click((restored.button as Box).centre)
    await probe.next('loaded', 60_000)
    await appAnswersAClick()

    expect(await probe.stop(), 'the host ends cleanly on SIGTERM').toBe(0)
    expect(linesOf(CRASHED), stderr).toHaveLength(1)
    expect(linesOf(TWICE), stderr).toHaveLength(1)
  }
}

describe('the real window when its web process ends', () => {
  it('loads the app again as after a launch, shows the reload page on a second end within a minute, and comes back from its button', async () => {
    // A second end that the test did not cause gets one more run; a fault of the host's
    // own shows again in it.
    for (let run = 1; ; run++) {
      try {
        return await endTheWebProcessTwice()
      } catch (e) {
        if (!(e instanceof EndedByItself) || run === 2) throw e
        console.warn(`${e.message}\nrunning the scenario once more`)
      }
    }
  }, 600_000)
})
