import { readFileSync } from 'node:fs'
import type { Browser, Page } from 'playwright-core'
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { launchChromium } from './support/browser.ts'
import type { PhoneSim } from './support/phone-sim.ts'
import { screenFixture, startPhone } from './sdk-phone.ts'
import { servePage, type PageServer } from './sdk-page-server.ts'

type Rgb = [number, number, number]
interface Shot {
  width: number
  height: number
  kind: string
  pixels: { x: number; y: number; rgba: number[] }[]
}

const screen = JSON.parse(readFileSync(screenFixture, 'utf8')) as { width: number; height: number; blocks: { x: number; y: number; w: number; h: number; rgb: Rgb }[] }
const centre = (b: (typeof screen.blocks)[number]): [number, number] => [b.x + (b.w >> 1), b.y + (b.h >> 1)]
// JPEG at quality 100 keeps flat blocks within a few levels.
const TOLERANCE = 8

function expectColour(rgba: number[], rgb: Rgb) {
  rgb.forEach((c, i) => expect(Math.abs(rgba[i] - c), `channel ${i}: ${rgba} vs ${rgb}`).toBeLessThanOrEqual(TOLERANCE))
  expect(rgba[3]).toBe(255)
}

let browser: Browser
let server: PageServer
let sim: PhoneSim
let page: Page

const base = () => `ws://${sim.address}:${sim.port}`
const shot = (rect: number[] = [], points: [number, number][] = []) =>
  page.evaluate(([r, p]) => window.sdkPage.screenshot(r, p), [rect, points] as const) as Promise<Shot>

declare global {
  interface Window {
    sdkPage: any
  }
}

beforeAll(async () => {
  ;[server, sim, browser] = await Promise.all([servePage(), startPhone('127.0.0.51'), launchChromium()])
  page = await browser.newPage()
  await page.goto(server.url)
  await page.waitForFunction(() => window.sdkPage !== undefined)
  await page.evaluate((b) => window.sdkPage.connect(b), base())
}, 120_000)

afterAll(async () => {
  await browser?.close()
  await sim?.stop()
  await server?.close()
})

describe('screenshots in the browser', () => {
  it('getImg gives a canvas of the screen with the fixture colours', async () => {
    const result = await shot([], screen.blocks.map(centre))
    expect([result.width, result.height, result.kind]).toEqual([screen.width, screen.height, 'HTMLCanvasElement'])
    result.pixels.forEach((p, i) => expectColour(p.rgba, screen.blocks[i].rgb))
  })

  it('getImg with a rectangle crops it on the desk', async () => {
    const [red, green, blue] = screen.blocks
    const result = await shot([170, 300, 200, 340], [[3, 3], [25, 3], [3, 38], [12, 3]])
    expect([result.width, result.height]).toEqual([30, 40])
    expectColour(result.pixels[0].rgba, red.rgb)
    expectColour(result.pixels[1].rgba, green.rgb)
    expectColour(result.pixels[2].rgba, blue.rgb)
    expectColour(result.pixels[3].rgba, [255, 255, 255])
  })

  it('getImg(10, 20, -1, 70) gives the whole screen', async () => {
    const result = await shot([10, 20, -1, 70])
    expect([result.width, result.height]).toEqual([screen.width, screen.height])
  })

  it('retries a failed screenshot once', async () => {
    await sim.command({ cmd: 'reply', match: { kind: 1 }, status: -1004, text: '截图失败', once: true })
    const result = await shot([], [centre(screen.blocks[1])])
    expectColour(result.pixels[0].rgba, screen.blocks[1].rgb)
    const served = await sim.next((r) => r.event === 'scripted' && (r.action as { text?: string }).text === '截图失败', 20_000)
    expect(served.link).toBe('sys')
  })

  it('getBase64 gives bare Base64 JPEG that loads back at the same size', async () => {
    const base64 = (await page.evaluate(() => window.sdkPage.base64())) as string
    expect(base64.startsWith('/9j/')).toBe(true)
    const loaded = await page.evaluate(([b, p]) => window.sdkPage.loadBase64(b, p), [base64, [centre(screen.blocks[2])]] as const)
    expect([loaded.width, loaded.height]).toEqual([screen.width, screen.height])
    expect(Math.abs(loaded.pixels[0].rgba[2] - screen.blocks[2].rgb[2])).toBeLessThan(24)
  })

  it('loadImgByUrl draws a picture from a URL and reports one that will not load', async () => {
    const base64 = (await page.evaluate(() => window.sdkPage.base64())) as string
    expect(await page.evaluate((u) => window.sdkPage.loadUrl(u), 'data:image/jpeg;base64,' + base64)).toEqual({ width: screen.width, height: screen.height })
    expect(await page.evaluate((u) => window.sdkPage.loadUrl(u), server.url + 'missing.jpg')).toBe('图片加载失败')
  })

  it('bytes that are no picture fail with "Image loading failed"', async () => {
    expect(await page.evaluate(() => window.sdkPage.loadBroken())).toBe('Image loading failed')
  })

  it('the OpenCV matrix is RGBA, kept until released, then read anew', async () => {
    expect(await page.evaluate(() => window.sdkPage.cvMat())).toEqual({
      rows: screen.height,
      cols: screen.width,
      channels: 4,
      sameWhileKept: true,
      newAfterRelease: true,
    })
  }, 60_000)

  it('without a sys link the screenshot comes over the app link', async () => {
    const other = await browser.newPage()
    await other.goto(server.url)
    await other.waitForFunction(() => window.sdkPage !== undefined)
    await other.evaluate((b) => window.sdkPage.connect(b, ['app']), base())
    const result = (await other.evaluate(() => window.sdkPage.screenshot())) as Shot
    expect([result.width, result.height]).toEqual([screen.width, screen.height])
    const frame = await sim.next((r) => r.event === 'screenshot' && r.link === 'app')
    expect(frame).toMatchObject({ proportion: -1, quality: 100 })
    await other.close()
  })
})
