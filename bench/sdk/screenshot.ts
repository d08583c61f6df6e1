// make bench-sdk: image.getImg() to a ready canvas image in headless Chromium, against
// the same JPEG fetched over a bare WebSocket and decoded with createImageBitmap.
import { launchChromium } from '../../tests/e2e/support/browser.ts'
import { startPhone } from '../../tests/e2e/sdk-phone.ts'
import { servePage } from '../../tests/e2e/sdk-page-server.ts'
import { sized } from '../quick.mjs'

const RUNS = sized(10, 1)
const WARMUP = sized(2, 0)
const [W, H] = [1080, 2400]

// A busy screen: bands of colour with grain, so the JPEG costs what a real one does.
const picture = {
  width: W,
  height: H,
  background: [235, 238, 242],
  blocks: Array.from({ length: 12 }, (_, i) => ({ x: (i % 3) * 360, y: Math.floor(i / 3) * 600, w: 360, h: 600, rgb: [(i * 53) % 256, (i * 97) % 256, (i * 151) % 256] })),
  noise: true,
}

const sim = await startPhone('127.0.0.61', { screenshot: { picture }, login: { auto: false } })
const server = await servePage()
const browser = await launchChromium()
try {
  const page = await browser.newPage()
  await page.goto(server.url)
  await page.waitForFunction(() => (window as any).sdkPage !== undefined)
  const base = `ws://${sim.address}:${sim.port}`
  await page.evaluate((b) => (window as any).sdkPage.connect(b, ['sys']), base)
  const r = (await page.evaluate(([b, n, w]) => (window as any).sdkPage.bench(b, n, w), [base, RUNS, WARMUP] as const)) as {
    sdk: number
    bare: number
    fetch: number
    bytes: number
  }
  console.log(`picture: ${W}x${H}`)
  console.log(`jpeg_bytes: ${r.bytes}`)
  console.log(`runs: ${RUNS}`)
  console.log(`getimg_median_ms: ${r.sdk.toFixed(1)}`)
  console.log(`bare_ws_fetch_only_median_ms: ${r.fetch.toFixed(1)}`)
  console.log(`bare_ws_decode_median_ms: ${r.bare.toFixed(1)}`)
  console.log(`ratio: ${(r.sdk / r.bare).toFixed(3)}`)
} finally {
  await browser.close()
  await sim.stop()
  await server.close()
}
