// make bench-image: each image tool operation through CvTools in headless Chromium on a
// 1080 × 2400 screenshot from the simulator, against the floor of the same run: the bare
// canvas read (and write) plus the same computation natively, single-threaded.
import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { build } from 'vite'
import { launchChromium } from '../../tests/e2e/support/browser.ts'
import { repoRoot, startPhone } from '../../tests/e2e/sdk-phone.ts'
import { params, picture } from './ops.ts'
import { serveDir } from './serve.ts'

const RUNS = 15
const out = join(repoRoot, 'build/bench/image')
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
const server = await serveDir(join(out, 'page'))
const browser = await launchChromium()
try {
  const page = await browser.newPage()
  await page.goto(server.url)
  await page.waitForFunction(() => (window as any).imageBench !== undefined)
  const size = (await page.evaluate((b) => (window as any).imageBench.shoot(b), `ws://${sim.address}:${sim.port}`)) as {
    width: number
    height: number
  }
  const pixels = Buffer.from((await page.evaluate(() => (window as any).imageBench.pixels())) as string, 'base64')
  writeFileSync(join(out, 'screen.rgba'), pixels)
  const native = JSON.parse(
    execFileSync(join(out, 'native'), [join(out, 'screen.rgba'), String(size.width), String(size.height)], {
      input: nativeParams,
    }).toString(),
  ) as Record<string, { ms: number; result: string }>
  const r = (await page.evaluate(([p, n]) => (window as any).imageBench.run(p, n), [params, RUNS] as const)) as {
    ops: Record<string, { tool: number; read: number; result: string }>
    templateWasm: number
    templateWasmLoc: [number, number]
  }
  const pointer = (await page.evaluate(() => (window as any).imageBench.pointer(500))) as { p95: number; median: number; lens: number[] }

  console.log(`picture: ${size.width}x${size.height}`)
  console.log(`runs: ${RUNS}`)
  let equal = true
  const ratios: number[] = []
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
      if (!same) console.log(`mismatch_${name}: ${op.result} vs ${native[name].result}`)
      equal &&= same
    }
    console.log(`${name}_tool_ms: ${op.tool.toFixed(2)}`)
    console.log(`${name}_floor_ms: ${floor.toFixed(2)}`)
    ratios.push(op.tool / floor)
  }
  console.log(`canvas_read_ms: ${r.ops.find_color_absent.read.toFixed(2)}`)
  console.log(`template_wasm_ms: ${r.templateWasm.toFixed(2)}`)
  console.log(`magnifier: ${pointer.lens.join('x')}`)
  console.log(`pointer_move_median_ms: ${pointer.median.toFixed(3)}`)
  console.log(`pointer_move_p95_ms: ${pointer.p95.toFixed(3)}`)
  console.log(`results_equal: ${equal ? 1 : 0}`)
  const geomean = Math.exp(ratios.reduce((s, x) => s + Math.log(x), 0) / ratios.length)
  console.log(`ratio: ${geomean.toFixed(3)}`)
} finally {
  await browser.close()
  await sim.stop()
  await server.close()
}
