// make bench-image: each image tool operation through CvTools on a 1080 × 2400 screenshot
// from the simulator, against the floor of the same run: the bare canvas read (and write)
// in the same page plus the same computation natively, single-threaded. In headless
// Chromium (the chromium_ lines), then in the real window (the headline `ratio:`).
import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { build } from 'vite'
import { launchChromium } from '../../tests/e2e/support/browser.ts'
import { repoRoot, startPhone } from '../../tests/e2e/sdk-phone.ts'
import { params, picture } from './ops.ts'
import { serveDir } from './serve.ts'
import { chromiumCalls, openWindowPage } from '../probe-page.ts'
import { sized } from '../quick.mjs'

const RUNS = sized(15, 1)
const POINTER_MOVES = sized(500, 40)
const out = join(repoRoot, 'build/bench/image')
// Built with the rest of the native code (bench/CMakeLists.txt).
const nativeFloor = join(process.env.TAVRIN_BUILD ?? join(repoRoot, 'build/cmake'), 'bench/image-native')
mkdirSync(out, { recursive: true })

const nativeParams = [
  ...params.absentColor, params.similarity,
  ...params.anchor, params.multiSimilarity, params.offsets.length, ...params.offsets.flat(),
  params.backgroundSimilarity, params.backgroundColors.length, ...params.backgroundColors.flatMap((c) => [c.r, c.g, c.b]),
  params.swapA.r, params.swapA.g, params.swapA.b, params.swapB.r, params.swapB.g, params.swapB.b,
].join(' ')

await build({
  root: join(repoRoot, 'bench/image/page'),
  configFile: false,
  logLevel: 'warn',
  resolve: { alias: { '@ui': join(repoRoot, 'ui'), '@sdk': join(repoRoot, 'sdk'), '@link': join(repoRoot, 'link') } },
  build: { outDir: join(out, 'page'), emptyOutDir: true },
})
const sim = await startPhone('127.0.0.62', { screenshot: { picture }, login: { auto: false } })
type Call = <T = unknown>(name: string, ...args: unknown[]) => Promise<T>

// One road: the screenshot, the native floor on its pixels, the tool's operations and the
// pointer; prints its lines, answers the geometric mean of tool / floor.
async function measure(call: Call, prefix: string): Promise<number> {
  const size = await call<{ width: number; height: number }>('shoot', `ws://${sim.address}:${sim.port}`)
  writeFileSync(join(out, 'screen.rgba'), Buffer.from(await call<string>('pixels'), 'base64'))
  const native = JSON.parse(
    execFileSync(nativeFloor, [join(out, 'screen.rgba'), String(size.width), String(size.height)], {
      input: nativeParams,
    }).toString(),
  ) as Record<string, { ms: number; result: string }>
  const r = await call<{
    ops: Record<string, { tool: number; read: number; result: string }>
    templateWasm: number
    templateWasmLoc: [number, number]
  }>('run', params, RUNS)
  const pointer = await call<{ p95: number; median: number; lens: number[] }>('pointer', POINTER_MOVES)

  console.log(`${prefix}picture: ${size.width}x${size.height}`)
  let equal = true
  const ratios: number[] = []
  let worst = { name: '', ratio: 0 }
  for (const [name, op] of Object.entries(r.ops)) {
    let floor: number
    if (name === 'template') {
      floor = op.read + r.templateWasm
      const match = JSON.parse(op.result) as { x1: number; y1: number } | null
      const want = [params.template.x, params.template.y]
      const same = match !== null && match.x1 === r.templateWasmLoc[0] && match.y1 === r.templateWasmLoc[1]
      equal &&= same && match.x1 === want[0] && match.y1 === want[1]
    } else {
      floor = op.read + native[name].ms
      const same = native[name].result === (op.result.startsWith('"') ? JSON.parse(op.result) : op.result)
      if (!same) console.log(`${prefix}mismatch_${name}: ${op.result} vs ${native[name].result}`)
      equal &&= same
    }
    console.log(`${prefix}${name}_tool_ms: ${op.tool.toFixed(2)}`)
    console.log(`${prefix}${name}_floor_ms: ${floor.toFixed(2)}`)
    ratios.push(op.tool / floor)
    if (op.tool / floor > worst.ratio) worst = { name, ratio: op.tool / floor }
  }
  console.log(`${prefix}canvas_read_ms: ${r.ops.find_color_absent.read.toFixed(2)}`)
  console.log(`${prefix}template_wasm_ms: ${r.templateWasm.toFixed(2)}`)
  console.log(`${prefix}magnifier: ${pointer.lens.join('x')}`)
  console.log(`${prefix}pointer_move_median_ms: ${pointer.median.toFixed(3)}`)
  console.log(`${prefix}pointer_move_p95_ms: ${pointer.p95.toFixed(3)}`)
  console.log(`${prefix}worst_op: ${worst.name}`)
  console.log(`${prefix}worst_op_ratio: ${worst.ratio.toFixed(3)}`)
  console.log(`${prefix}results_equal: ${equal ? 1 : 0}`)
  return Math.exp(ratios.reduce((s, x) => s + Math.log(x), 0) / ratios.length)
}

let ratio = NaN
try {
  console.log(`runs: ${RUNS}`)
  const server = await serveDir(join(out, 'page'))
  const browser = await launchChromium()
  try {
    const page = await browser.newPage()
    await page.goto(server.url)
    await page.waitForFunction(() => (window as any).imageBench !== undefined)
    console.log(`chromium_ratio: ${(await measure(chromiumCalls(page, 'imageBench'), 'chromium_')).toFixed(3)}`)
  } finally {
    await browser.close()
    await server.close()
  }
  // In the window the page's "/opencv.js" is the one the host embeds.
  const window = await openWindowPage({ dir: join(out, 'page'), global: 'imageBench' })
  try {
    ratio = await measure(window.call, '')
  } finally {
    await window.close()
  }
} finally {
  await sim.stop()
}
console.log(`ratio: ${ratio.toFixed(3)}`)
