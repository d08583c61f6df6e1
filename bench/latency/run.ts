// make bench-latency: what a click costs on the screen of the real window. Each action
// is done as a person does it (an XTest click or drag at the control's place, found
// through the page), then the whole window is watched until still; the figures are the
// times to its first and last change and the repaints, medians of REPS runs, each beside
// a floor click on a bare WebKitGTK page. Prints `name: value` lines with their goals,
// the load at start and end, and last `ratio:` = the worst of every goal's measured time
// over its budget (at most 1: every goal met). BENCH_QUICK=1: one run of each action on
// the smaller inputs, to show the benchmark works (no goal is enforced).
import { execFileSync, spawn } from 'node:child_process'
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { repoRoot, startPhone } from '../../tests/e2e/sdk-phone.ts'
import { picture as busyScreen } from '../image/ops.ts'
import { ClickWatch, type WatchOptions } from './clickWatch.ts'
import { Figures, type Goal } from './figures.ts'
import { copyProject, SIZES, writeIcon, writePictures } from './fixtures.ts'
import { Floor, hostComposites } from './floor.ts'
import { Session } from './session.ts'

const build = process.env.TAVRIN_BUILD ?? join(repoRoot, 'build/cmake')
const QUICK = process.env.BENCH_QUICK === '1'
const REPS = QUICK ? 1 : Math.max(5, Number(process.env.REPS ?? 5))
const BUILD_RUNS = QUICK ? 1 : Number(process.env.BUILD_RUNS ?? 3)
const ENTRIES = 1000
const BUILD_LINES = QUICK ? 2000 : 20_000
// The whole run's deadline: past it the run says what it was doing and ends.
const RUN_DEADLINE_MS = QUICK ? 8 * 60_000 : 120 * 60_000
const PHONE = '127.0.0.140'
const only = process.env.LATENCY_ONLY?.split(',')
// LATENCY_PROBE: another probe executable (a build to compare with).
const probe = process.env.LATENCY_PROBE ?? join(build, 'host/tavrindesk-probe')
// LATENCY_DEBUG=1: each action's change times on stderr and a screenshot of the display after it.
const debug = process.env.LATENCY_DEBUG === '1'
const shots = join(repoRoot, 'build/bench/latency/shots')

const load = () => readFileSync('/proc/loadavg', 'utf8').trim()
const say = (line: string) => console.error(`bench-latency: ${line}`)
// A page error's first line says what failed; the frames under it name only the page script.
const firstLine = (e: unknown) => String((e as Error).message ?? e).split('\n')[0]
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms))

const GOALS = {
  firstOpen: { settledOverMs: 300 },
  switch: { firstOverMs: 50, settledOverMs: 100 },
  // The rows of the chosen level on screen; the select's own closing fade may go on after.
  filter: { part: { name: 'rows', overMs: 100 } },
  edit: { settledOverMs: 50, withCompute: true, maxRepaints: 1 },
  template: { ofCompute: 1.2, maxRepaints: 1 },
  node: { firstOverMs: 50, settledOverMs: 100, withCompute: true, maxRepaints: 2 },
  none: {},
} satisfies Record<string, Goal>

// What the run is doing, for the deadline's message.
let doing = 'starting'
const watchdog = setTimeout(() => {
  say(`hung: no end within ${RUN_DEADLINE_MS / 60_000} min, last at ${doing}`)
  console.log(`ratio_error: the run hung at ${doing}`)
  void cleanUp().finally(() => process.exit(2))
}, RUN_DEADLINE_MS)
watchdog.unref()

console.log(`load_start: ${load()}`)
const work = mkdtempSync(join(tmpdir(), 'tavrin-bench-latency-'))
const figures = new Figures()
const watch = new ClickWatch(join(build, 'bench/click-watch'))
const cleanups: (() => Promise<void> | void)[] = [() => rmSync(work, { recursive: true, force: true })]

// A window manager on the display, as a person's desktop has; one already there is kept.
const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' })
wm.once('error', (e) => say(`openbox: ${e.message}`))
cleanups.push(() => void (wm.exitCode === null && wm.kill('SIGTERM')))
await sleep(1000)
figures.note(`window_manager: ${wm.exitCode === null ? 'openbox' : "the display's own"}`)
const screen = await orCleanUp(() => watch.screen())
figures.note(`screen: ${screen.width}x${screen.height} (grabs through ${screen.shm ? 'MIT-SHM' : 'XGetImage'})`)

const pictures = writePictures(work, QUICK ? SIZES.slice(0, 1) : SIZES)
const icon = writeIcon(work)
const project = copyProject(repoRoot, work, 'latency-app')
mkdirSync(join(work, 'home'))
// The host and the build it spawns: npm's global install (the packer) fails at once on
// the closed registry and touches nothing outside this run's folder.
const env = {
  ...process.env,
  HOME: join(work, 'home'),
  BENCH_BUILD_LINES: String(BUILD_LINES),
  npm_config_prefix: join(work, 'npm-global'),
  npm_config_cache: join(work, 'npm-cache'),
  npm_config_fetch_retries: '0',
  npm_config_update_notifier: 'false',
}

async function cleanUp() {
  for (const clean of cleanups.splice(0).reverse()) {
    try {
      await clean()
    } catch (e) {
      say(`cleaning up: ${(e as Error).message}`)
    }
  }
  watch.stop()
}

/** `start()`, or on its failure everything started so far ended first. */
async function orCleanUp<T>(start: () => Promise<T>): Promise<T> {
  try {
    return await start()
  } catch (e) {
    await cleanUp()
    throw e
  }
}

// The phone for 截图 and the node page: the image benchmark's busy screen and a tree of 1,000 nodes.
const sim = await orCleanUp(() =>
  startPhone(PHONE, {
    device_info: { screenWidth: busyScreen.width, screenHeight: busyScreen.height },
    screenshot: { picture: busyScreen },
    node_tree: { generate: { shape: 'wide', nodes: 1000, branching: 4, screenWidth: busyScreen.width, screenHeight: busyScreen.height } },
  }),
)
cleanups.push(() => sim.stop())
const composites = await orCleanUp(async () => hostComposites(join(build, 'bench/paint-mode')))
const floor = await orCleanUp(() => Floor.start(watch, join(build, 'bench/bare-webview'), join(repoRoot, 'bench/latency/floor.html'), composites))
cleanups.push(() => floor.stop())
say(`floor window ${composites ? 'composited' : 'painted without compositing (no GPU render node), as the product window is'}`)

let session: Session | undefined
// What the running group needs set up in the page; done again in a window started anew.
let groupSetup: ((s: Session) => Promise<unknown>) | undefined

/** The session there is, or a new one when there is none or it broke; `fresh` always starts one. */
async function current(fresh = false): Promise<Session> {
  if (session && (fresh || !session.alive)) {
    if (!session.alive) say('the window broke; starting it again')
    await session.stop()
    session = undefined
  }
  if (!session) {
    const s = await Session.start({ probe, root: repoRoot, env, entries: ENTRIES, watch })
    session = s
    await floor.keepClearOf(s.place)
    say(`window at ${JSON.stringify(s.place)}, floor at ${JSON.stringify(floor.where)}`)
    // The heap gives back what start-up and OpenCV's load left over for a few seconds.
    await sleep(3000)
    await groupSetup?.(s)
  }
  return session
}
cleanups.push(async () => void (await session?.stop()))

/**
 * One measured action beside one floor click; a failure is noted under the key. `lead`
 * runs between the two: what the action needs open (the floor's click takes the focus
 * from the product's window, which closes its drop-downs).
 */
async function measure(
  key: string,
  goal: Goal,
  action: string,
  options: Record<string, unknown> = {},
  w: WatchOptions = {},
  lead?: (s: Session) => Promise<unknown>,
) {
  doing = key
  try {
    const s = await current()
    const f = await floor.click()
    await lead?.(s)
    const o = await s.act(action, options, w)
    watchedPixels = o.comparedPixels
    grabCosts.push(o.grabMs)
    figures.add(key, goal, { firstMs: o.firstMs, settledMs: o.settledMs, floorMs: f.settledMs, bursts: o.bursts, computeMs: o.computeMs, parts: o.parts })
    say(`${key}: first ${o.firstMs.toFixed(1)}, settled ${o.settledMs.toFixed(1)} ms (floor ${f.settledMs.toFixed(1)}, compute ${o.computeMs?.toFixed(1) ?? '-'}, repaints ${o.bursts})`)
    if (debug) {
      say(`  changes at ${o.changesAt.map((t) => t.toFixed(0)).join(' ')} (grab ${o.grabMs.toFixed(2)} ms)`)
      for (const [name, p] of Object.entries(o.parts)) say(`  ${name}: ${p.changesAt.map((t) => t.toFixed(0)).join(' ') || 'no change'}`)
      mkdirSync(shots, { recursive: true })
      execFileSync('import', ['-window', 'root', join(shots, `${key}-${++shotCount}.png`)])
    }
  } catch (e) {
    const message = firstLine(e)
    figures.fail(key, goal, message)
    say(`${key} failed: ${message}`)
  }
}

let shotCount = 0
let watchedPixels = 0
const grabCosts: number[] = []
const PAGE_KEYS = { home: 'switch_home', image: 'switch_image', node: 'switch_node', project: 'switch_project' }

interface Group {
  name: string
  /** Done before the group's first action, and again in a window started anew. */
  setup?: (s: Session) => Promise<unknown>
  run: () => Promise<void>
}
const phone = (s: Session) => s.setup('phone', { address: PHONE, port: sim.port })

// Each group sets the page up and measures; a group that fails is noted and the next starts.
const groups: Group[] = [
  {
    name: 'first_open',
    run: async () => {
      for (let i = 0; i < REPS; i++) {
        await current(true)
        await measure('first_open_image', GOALS.firstOpen, 'switch', { page: 'image' }, { deadlineMs: 20_000 })
        await measure('first_open_node', GOALS.firstOpen, 'switch', { page: 'node' }, { deadlineMs: 20_000 })
        await measure('first_open_project', GOALS.firstOpen, 'switch', { page: 'project' }, { deadlineMs: 20_000 })
      }
    },
  },
  {
    name: 'page_switch',
    // The pages once opened, so the switches measured are the later ones.
    setup: async (s) => {
      for (const page of ['project', 'home', 'image', 'node']) await s.setup('page', { page }, 60_000)
    },
    run: async () => {
      for (let i = 0; i < REPS; i++)
        for (const page of ['project', 'home', 'image', 'node'] as const) await measure(PAGE_KEYS[page], GOALS.switch, 'switch', { page })
    },
  },
  {
    name: 'log_filter',
    setup: (s) => s.setup('page', { page: 'image' }),
    run: async () => {
      for (let i = 0; i < REPS; i++)
        for (const to of ['error', 'all'])
          await measure(`log_filter_to_${to}`, GOALS.filter, 'filter', { to }, {}, (s) => s.act('filterOpen'))
    },
  },
  {
    name: 'screenshot',
    setup: phone,
    run: async () => {
      for (let i = 0; i < REPS; i++) await measure('screenshot', GOALS.none, 'shot', {}, { deadlineMs: 20_000 })
    },
  },
  ...pictures.map(
    (p): Group => ({
      name: `image_${p.width}x${p.height}`,
      setup: async (s) => {
        await s.setup('picture', { path: p.path, width: p.width, height: p.height, colors: p.colors })
        await s.setup('template', p.template)
      },
      run: async () => {
        const size = `${p.width}x${p.height}`
        // An edit holds the main thread for up to a few hundred ms, the screen still meanwhile.
        const deadlineMs = 30_000
        const stillMs = 1000
        for (let i = 0; i < REPS; i++) {
          for (const op of ['grey', 'threshold', 'background', 'swap'])
            await measure(`${op}_${size}`, GOALS.edit, 'edit', { op }, { deadlineMs, stillMs })
          await measure(`step_back_${size}`, GOALS.edit, 'step', { dir: 'back' })
          await measure(`step_forward_${size}`, GOALS.edit, 'step', { dir: 'forward' })
          await measure(`crop_${size}`, GOALS.edit, 'crop', {}, { deadlineMs, stillMs })
          await measure(`find_color_${size}`, GOALS.edit, 'search', { kind: 'color' }, { deadlineMs, stillMs })
          // The search holds the main thread for a second or more: the screen stays still meanwhile.
          await measure(`find_image_${size}`, GOALS.template, 'search', { kind: 'image' }, { deadlineMs, stillMs: 3000 })
        }
      },
    }),
  ),
  {
    name: 'node',
    setup: phone,
    run: async () => {
      for (let i = 0; i < REPS; i++) {
        // A new screenshot and tree, then the first pick on it and later ones.
        doing = 'the node page screenshot'
        await (await current()).setup('nodeShot', {}, 60_000)
        await measure('node_pick_first', GOALS.node, 'nodePick')
        for (let k = 0; k < (QUICK ? 1 : 2); k++) await measure('node_pick', GOALS.node, 'nodePick')
        await measure('tree_row', GOALS.node, 'treeRow')
      }
    },
  },
  {
    name: 'build',
    setup: (s) => s.setup('project', { folder: project, name: 'latency-app' }, 60_000),
    run: async () => {
      const key = `build_${BUILD_LINES}_lines`
      for (let i = 0; i < BUILD_RUNS; i++) {
        doing = key
        try {
          const o = await (await current()).act('build', { name: 'latency-app', icon, lines: BUILD_LINES }, { deadlineMs: 600_000 })
          figures.gap(key, Number(o.longestGapMs), Number(o.buildMs), 100)
          say(`build: ${Number(o.buildMs).toFixed(0)} ms, longest frame gap ${Number(o.longestGapMs).toFixed(1)} ms`)
        } catch (e) {
          figures.fail(key, GOALS.none, firstLine(e))
          say(`build failed: ${firstLine(e)}`)
        }
      }
    },
  },
]

for (const name of only ?? []) {
  if (!groups.some((g) => g.name === name))
    figures.fail(name, GOALS.none, `LATENCY_ONLY names no group ${name}; the groups: ${groups.map((g) => g.name).join(', ')}`)
}

try {
  for (const { name, setup, run } of groups) {
    if (only && !only.includes(name)) continue
    say(`${name} (load ${load()})`)
    doing = `${name} (setup)`
    try {
      groupSetup = setup
      if (setup && session?.alive) await setup(session)
      await run()
    } catch (e) {
      figures.fail(name, GOALS.none, firstLine(e))
      say(`${name} failed: ${firstLine(e)}`)
    }
  }
} finally {
  clearTimeout(watchdog)
  await cleanUp()
}

const { lines, ratio, worst } = figures.lines()
console.log(`probe: ${probe}`)
console.log(`mode: ${QUICK ? 'quick (one run each, 720x1280 only, ' + BUILD_LINES + '-line build; no goal enforced)' : 'full'}`)
console.log(`reps: ${REPS}`)
console.log(`watched: the whole window's client area after every input (${watchedPixels} pixels a grab); left out: nothing`)
if (grabCosts.length) console.log(`watch_grab_ms: ${grabCosts.sort((a, b) => a - b)[grabCosts.length >> 1].toFixed(2)} (median per grab and compare, polled every max(3, 2 x grab) ms)`)
console.log('before_each_input: a focused text field is blurred (its caret would blink) and toasts of earlier actions are waited out')
for (const line of lines) console.log(line)
console.log(`load_end: ${load()}`)
if (worst) console.log(`worst_action: ${worst}`)
console.log(`ratio: ${ratio.toFixed(2)}`)
// A failed action fails the run, once every figure is out.
if (figures.failures > 0) {
  say(`${figures.failures} action(s) failed`)
  process.exitCode = 1
}
