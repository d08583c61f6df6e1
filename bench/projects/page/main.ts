// The project page's road for a streamed build (runner, Logger, LogStore and the
// mounted log panel) beside the same command spawned through the bare bridge.
import { createApp, h } from 'vue'
import ElementPlus from 'element-plus'
import 'element-plus/dist/index.css'
import ToolPage from '@ui/shell/layout/ToolPage.vue'
import { createServices, provideServices } from '@ui/services'
import { ShellCommand } from '@ui/host/shell'
import { SqlDatabase } from '@ui/host/sql'
import { createFsAdapter, createShellAdapter } from '@ui/projects/adapters'
import { ProjectManager } from '@ui/projects/projectManager'

const services = createServices()
const app = createApp({ render: () => h('div', { style: 'height: 720px' }, [h(ToolPage)]) })
app.use(ElementPlus)
provideServices(app, services)
app.mount('#app')

// Long tasks where the engine reports them (not WebKitGTK: -1 there); everywhere the
// longest time between two animation frames, the most the page kept the user waiting.
const longTasks = PerformanceObserver.supportedEntryTypes.includes('longtask')
let longest = longTasks ? 0 : -1
if (longTasks)
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) longest = Math.max(longest, e.duration)
  }).observe({ type: 'longtask', buffered: true })
let longestGap = 0
let lastFrame = performance.now()
const watchFrames = (now: number) => {
  longestGap = Math.max(longestGap, now - lastFrame)
  lastFrame = now
  requestAnimationFrame(watchFrames)
}
requestAnimationFrame(watchFrames)
const restart = () => {
  if (longTasks) longest = 0
  longestGap = 0
  lastFrame = performance.now()
}

const frame = () => new Promise((r) => requestAnimationFrame(() => r(null)))
const COMMAND = 'npm run build'

async function page(dir: string) {
  await frame()
  restart()
  const pm = new ProjectManager(createFsAdapter(), createShellAdapter(), {
    logger: services.logger,
    openDatabase: (db) => SqlDatabase.load(db),
  })
  const t = performance.now()
  const r = await pm.execStreaming(COMMAND, dir)
  const ms = performance.now() - t
  await frame()
  const shown = document.querySelectorAll('.log-entry').length
  return { ms, code: r.code, longest, longestGap, shown }
}

async function bare(dir: string) {
  await frame()
  restart()
  let events = 0
  const command = ShellCommand.create('exec-ps', ['-NoProfile', '-NonInteractive', '-Command', COMMAND], { cwd: dir })
  command.stdout.on('data', () => void events++)
  command.stderr.on('data', () => void events++)
  const t = performance.now()
  const code = await new Promise<number | null>((resolve, reject) => {
    command.on('close', ({ code }) => resolve(code))
    command.on('error', (e) => reject(new Error(e)))
    command.spawn().catch(reject)
  })
  return { ms: performance.now() - t, code, longest, longestGap, events }
}

;(window as unknown as Record<string, unknown>).projectsBench = { page, bare }
;(window as unknown as Record<string, unknown>).PAGE_LOADED = true
