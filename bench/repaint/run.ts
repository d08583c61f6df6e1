// The repaint benchmark's driver (bench/repaint.sh): real clicks (XTEST) in the real
// window on the phone simulator's 720 × 1280 screenshot, timed to the screen with
// repaint-watch (X DAMAGE, region read-backs), against the floor: the same host showing
// a bare page that repaints a box on a click. Prints `name: value` lines and writes the
// page's own record of each action (store calls, canvas calls, frames) to profile.json.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process'
import { appendFileSync, mkdtempSync, readFileSync, writeFileSync, mkdirSync } from 'node:fs'
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http'
import { loadavg, tmpdir } from 'node:os'
import { join } from 'node:path'
import { createInterface } from 'node:readline'
import { PhoneSim } from '../../tests/e2e/support/phone-sim.ts'

const root = process.env.TAVRIN_ROOT ?? process.cwd()
const build = process.env.TAVRIN_BUILD ?? join(root, 'build/cmake')
const probeBin = process.env.REPAINT_PROBE ?? join(build, 'host/tavrindesk-probe')
const watchBin = process.argv[2]
const out = process.argv[3] ?? join(root, 'build/bench/repaint')
const RUNS = Number(process.env.RUNS ?? 5)
const IMAGE_ACTIONS = (process.env.ACTIONS ?? 'grey,back,next,back,threshold,back,crop,back,colour search,template search').split(',').filter(Boolean)
const NODE_ACTIONS = (process.env.NODE_ACTIONS ?? 'node-first,node-pick,node-pick,node-row').split(',').filter(Boolean)
const SCREEN = { width: 720, height: 1280 }
// LOG=keep leaves the log panel growing to its 1000 rows; by default it is emptied before each action.
const CLEAR_LOG = process.env.LOG !== 'keep'

type Box = [number, number, number, number]
interface Prepared {
  at?: [number, number]
  drag?: Box
  areas: Record<string, Box>
}
interface Watched {
  regions: Record<string, { changes: number[]; pixels: number[]; damaged: number }>
}

const readBody = (req: IncomingMessage) =>
  new Promise<string>((resolve, reject) => {
    let body = ''
    req.setEncoding('utf8')
    req.on('data', (d: string) => (body += d))
    req.on('end', () => resolve(body))
    req.on('error', reject)
  })

/** The probe host with the benchmark's page script; `call` runs `window.__repaint[name]`. */
async function openWindow(args: string[], configHome: string) {
  const pending: { name: string; args: unknown[]; resolve(v: unknown): void; reject(e: Error): void }[] = []
  let current: (typeof pending)[number] | undefined
  let waiting: ServerResponse | undefined
  let readyResolve!: () => void
  const ready = new Promise<void>((r) => (readyResolve = r))
  const next = () => {
    if (!waiting || current || pending.length === 0) return
    current = pending.shift()!
    waiting.end(JSON.stringify({ name: current.name, args: current.args }))
    waiting = undefined
  }
  const server = createServer(async (req, res) => {
    res.setHeader('Access-Control-Allow-Origin', '*')
    if (req.method === 'OPTIONS') return void res.writeHead(204, { 'Access-Control-Allow-Headers': '*' }).end()
    const message = JSON.parse((await readBody(req)) || '{}') as { ready?: boolean; value?: unknown; error?: string }
    if (message.ready) readyResolve()
    else if (current) {
      const done = current
      current = undefined
      if (message.error !== undefined) done.reject(new Error(`${done.name}: ${message.error}`))
      else done.resolve(message.value)
    }
    waiting = res
    next()
  })
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
  const control = `http://127.0.0.1:${(server.address() as { port: number }).port}`
  const page = readFileSync(join(root, 'bench/repaint/page.js'), 'utf8')
  const script = join(configHome, 'repaint.js')
  writeFileSync(
    script,
    `(function () {
  if (location.protocol !== 'tavrin:') return
  ${page}
  const say = (body) => fetch(${JSON.stringify(control)}, { method: 'POST', body: JSON.stringify(body) })
  const text = (e) => String((e && (e.stack || e.message)) || e)
  addEventListener('load', async () => {
    let answer = { ready: true }
    for (;;) {
      const call = await (await say(answer)).json()
      try {
        answer = { value: (await window.__repaint[call.name](...call.args)) ?? null }
      } catch (e) {
        answer = { error: text(e) }
      }
    }
  })
})();
`,
  )
  const child = spawn(probeBin, [...args, '--script', script], {
    env: { ...process.env, XDG_CONFIG_HOME: configHome },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  let stderr = ''
  child.stderr!.on('data', (d) => (stderr = (stderr + d).slice(-4000)))
  const loaded = new Promise<void>((resolve) =>
    createInterface({ input: child.stdout! }).on('line', (line) => {
      if (line.includes('"loaded"')) resolve()
    }),
  )
  const exited = new Promise<never>((_, reject) =>
    child.once('exit', (code) => reject(new Error(`the window ended (${code}): ${stderr}`))),
  )
  exited.catch(() => {})
  return {
    child,
    loaded: Promise.race([loaded, exited]),
    ready: Promise.race([ready, exited]),
    call<T>(name: string, ...callArgs: unknown[]): Promise<T> {
      return Promise.race([
        new Promise<T>((resolve, reject) => {
          pending.push({ name, args: callArgs, resolve: resolve as (v: unknown) => void, reject })
          next()
        }),
        exited,
      ])
    },
    async close() {
      server.close()
      child.kill('SIGTERM')
      await new Promise((r) => child.once('exit', r))
    },
  }
}

/** The window's top-left corner on the screen. */
function windowOrigin(child: ChildProcess): [number, number] {
  const ids = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--pid', String(child.pid)], { encoding: 'utf8' })
    .trim()
    .split('\n')
  const shell = execFileSync('xdotool', ['getwindowgeometry', '--shell', ids[ids.length - 1]], { encoding: 'utf8' })
  const value = (k: string) => Number(new RegExp(`^${k}=(\\d+)`, 'm').exec(shell)?.[1] ?? 0)
  return [value('X'), value('Y')]
}

const DUMP = process.env.DUMP // a folder: each action's screen changes as pictures

function watch(origin: [number, number], prepared: Prepared, dumpName?: string): Watched {
  const [ox, oy] = origin
  const args = ['--quiet', '1200', '--limit', '8000']
  if (DUMP && dumpName) {
    const dir = join(DUMP, dumpName.replace(/ /g, '_'))
    mkdirSync(dir, { recursive: true })
    args.push('--dump', dir)
  }
  if (prepared.drag) {
    const [x1, y1, x2, y2] = prepared.drag
    args.push('--drag', `${ox + x1},${oy + y1},${ox + x2},${oy + y2}`)
  } else args.push('--click', `${ox + prepared.at![0]},${oy + prepared.at![1]}`)
  // 2 px inside each box: its edges share pixels with the neighbours.
  for (const [name, [x, y, w, h]] of Object.entries(prepared.areas)) args.push('--region', `${name},${ox + x + 2},${oy + y + 2},${w - 4},${h - 4}`)
  return JSON.parse(execFileSync(watchBin, args, { encoding: 'utf8' })) as Watched
}

const median = (all: number[]) => {
  const s = all.filter(Number.isFinite).sort((a, b) => a - b)
  const m = s.length >> 1
  return s.length === 0 ? NaN : s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2
}
const range = (all: number[]) => {
  const xs = all.filter(Number.isFinite)
  const missed = all.length - xs.length
  return (xs.length ? `${Math.min(...xs).toFixed(0)}–${Math.max(...xs).toFixed(0)}` : '-') + (missed ? `, ${missed} without a change` : '')
}
const load = () => loadavg().map((l) => l.toFixed(1)).join(' ')

async function floor(): Promise<number[]> {
  const dir = mkdtempSync(join(tmpdir(), 'tavrin-repaint-floor-'))
  writeFileSync(
    join(dir, 'index.html'),
    `<!DOCTYPE html><html><head><meta charset="UTF-8"></head><body style="margin:0">
<div id="box" style="position:absolute;left:100px;top:100px;width:200px;height:200px;background:#336"></div>
<script>let on = false; box.addEventListener('click', () => { on = !on; box.style.background = on ? '#c63' : '#336' })</script>
</body></html>`,
  )
  const win = await openWindow(['--page-dir', dir], dir)
  await win.loaded
  await new Promise((r) => setTimeout(r, 1500))
  const origin = windowOrigin(win.child)
  const times: number[] = []
  for (let i = 0; i < RUNS + 1; i++) {
    const seen = watch(origin, { at: [200, 200], areas: { box: [100, 100, 200, 200] } })
    if (i > 0) times.push(seen.regions.box.changes[0])
  }
  await win.close()
  return times
}

interface Sample {
  first: number
  canvasLast: number
  settled: number
  canvasRepaints: number
  page: Record<string, unknown>
}

async function tools(): Promise<Map<string, Sample[]>> {
  const sim = await PhoneSim.start({
    address: '127.0.0.151',
    port: 19010,
    behaviours: [
      [
        'phone',
        {
          device_info: { packName: 'com.tavrin.sim', screenWidth: SCREEN.width, screenHeight: SCREEN.height },
          screenshot: { picture: { ...SCREEN, background: [240, 240, 240], noise: true, blocks: [{ x: 40, y: 200, w: 640, h: 300, rgb: [30, 120, 200] }] } },
          node_tree: { generate: { shape: 'wide', nodes: Number(process.env.NODES ?? 1000), branching: 8, screenWidth: SCREEN.width, screenHeight: SCREEN.height } },
        },
      ],
    ],
  })
  const home = mkdtempSync(join(tmpdir(), 'tavrin-repaint-'))
  const win = await openWindow([], home)
  const samples = new Map<string, Sample[]>()
  try {
    await win.ready
    const setup = await win.call<{ size: number[]; picture: number[]; idleCallback: boolean }>(
      'setup',
      sim.address,
      join(home, 'template.png'),
      process.env.NO_TRANSITIONS === '1',
    )
    console.log(`window: ${setup.size.join('x')}, picture ${setup.picture.join('x')}, idle callbacks ${setup.idleCallback ? 'present' : 'absent'}`)
    if (process.env.NO_TRANSITIONS === '1') console.log('transitions: off (diagnostic)')
    const origin = windowOrigin(win.child)
    if (process.env.EXP) {
      for (const kind of process.env.EXP.split(',')) console.log(`exp ${kind}: ${(await win.call<string[]>('exp', kind)).join('  ||  ')}`)
      return samples
    }
    const sequence = [...IMAGE_ACTIONS, ...NODE_ACTIONS]
    for (let run = 0; run <= RUNS; run++) {
      const seenCount = new Map<string, number>()
      for (const action of sequence) {
        const nth = (seenCount.get(action) ?? 0) + 1
        seenCount.set(action, nth)
        const name = nth > 1 ? `${action} ${nth}` : action
        const prepared = await win.call<Prepared>('prepare', action, CLEAR_LOG)
        const seen = watch(origin, prepared, `${run}-${name}`)
        const page = await win.call<Record<string, unknown>>('collect')
        if (run === 0) continue // warm-up
        // Changes within 3 ms of the release came before the page could answer (the pointer's own).
        const late = (r?: { changes: number[] }) => (r?.changes ?? []).filter((t) => t > 3)
        const canvas = late(seen.regions.canvas)
        const all = Object.values(seen.regions).flatMap(late)
        const sample = { first: canvas[0] ?? NaN, canvasLast: canvas.at(-1) ?? NaN, settled: all.length ? Math.max(...all) : NaN, canvasRepaints: canvas.length, page: { ...page, screen: seen.regions } }
        samples.set(name, [...(samples.get(name) ?? []), sample])
      }
      if (run < RUNS) await win.call('rewind')
    }
  } finally {
    await win.close()
    await sim.stop()
  }
  return samples
}

mkdirSync(out, { recursive: true })
console.log(`probe: ${probeBin}`)
console.log(`log_panel: ${CLEAR_LOG ? 'emptied before each action' : 'kept (up to 1000 rows)'}`)
console.log(`load_before: ${load()}`)
const floorTimes = await floor()
const samples = await tools()
console.log(`load_after: ${load()}`)
console.log(`floor_ms: ${median(floorTimes).toFixed(0)} (${range(floorTimes)})`)
for (const [action, list] of samples) {
  const key = action.replace(/[ -]/g, '_')
  const figure = (pick: (s: Sample) => number) => {
    const xs = list.map(pick)
    return `${median(xs).toFixed(0)} (${range(xs)})`
  }
  console.log(
    `${key}: canvas_first ${figure((s) => s.first)} canvas_last ${figure((s) => s.canvasLast)} settled ${figure((s) => s.settled)} canvas_repaints ${list.map((s) => s.canvasRepaints).join(',')}`,
  )
  console.log(
    `${key}_changes: ${list.map((s) => Object.entries(s.page.screen as Watched['regions']).map(([n, r]) => `${n}[${r.changes.map((t, i) => `${t.toFixed(0)}:${r.pixels[i]}`).join(' ')}]`).join(' ')).join(' | ')}`,
  )
}
writeFileSync(join(out, 'profile.json'), JSON.stringify(Object.fromEntries(samples), null, 1))
// SAMPLES names a file that gathers the figures of several runs (one JSON line each), under LABEL.
if (process.env.SAMPLES) {
  const label = process.env.LABEL ?? probeBin
  const lines = [{ label, action: 'floor', first: floorTimes, load: loadavg()[0] }]
  for (const [action, list] of samples)
    lines.push({ label, action, first: list.map((s) => s.first), canvasLast: list.map((s) => s.canvasLast), settled: list.map((s) => s.settled), repaints: list.map((s) => s.canvasRepaints), load: loadavg()[0] } as never)
  appendFileSync(process.env.SAMPLES, lines.map((l) => JSON.stringify(l)).join('\n') + '\n')
}
