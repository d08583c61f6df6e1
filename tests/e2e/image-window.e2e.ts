import { fileURLToPath } from 'node:url'
import { afterEach, describe, expect, it } from 'vitest'
import { startProbe, type Probe } from './support/probe'

// The image tool in the real WebKitGTK window: a colour-tagged PNG loaded through the
// host's fs service reads its own colours, and grey runs once OpenCV is ready.

const PICTURE = fileURLToPath(new URL('../fixtures/image/picture-gama.png', import.meta.url))

let probe: Probe | undefined

afterEach(() => {
  if (probe && probe.process.exitCode === null) probe.process.kill('SIGKILL')
  probe = undefined
})

const script = (picture: string) => `
  const until = async (check, ms) => {
    const end = Date.now() + ms
    while (!check()) {
      if (Date.now() > end) return false
      await new Promise((r) => setTimeout(r, 50))
    }
    return true
  }
  const byText = (selector, text) => [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text)
  const chain = () => document.querySelector('.history-chain')?.textContent ?? ''
  const pixel = () => {
    const c = document.querySelector('.main-canvas')
    return Array.from(c.getContext('2d').getImageData(5, 5, 1, 1).data)
  }
  window.addEventListener('DOMContentLoaded', async () => {
    const out = {}
    await until(() => window.PAGE_LOADED, 20000)
    byText('.el-menu-item', '图色').click()
    out.page = await until(() => document.querySelector('.main-canvas'), 10000)
    // The open dialog answers with the fixture; everything else goes to the host.
    const bridge = window.__TAVRIN_BRIDGE__
    const invoke = bridge.invoke.bind(bridge)
    bridge.invoke = (cmd, args, options) =>
      cmd === 'plugin:dialog|open' ? Promise.resolve(${JSON.stringify(picture)}) : invoke(cmd, args, options)
    byText('button', '载入').click()
    out.loaded = await until(() => chain() === '导入图片', 10000)
    out.loadedPixel = out.loaded ? pixel() : null
    byText('button', '灰度').click()
    out.grey = await until(() => chain() === '导入图片 → 灰度', 40000)
    out.greyPixel = out.grey ? pixel() : null
    await invoke('probe_report', out)
  })
`

describe('image tool in the real window', () => {
  it('loads a tagged PNG with its own colours and greys it through OpenCV', async () => {
    probe = startProbe(script(PICTURE))
    const { data } = (await probe.next('report', 60_000)) as unknown as { data: Record<string, unknown> }
    expect(data).toEqual({ page: true, loaded: true, loadedPixel: [128, 64, 200, 255], grey: true, greyPixel: [99, 99, 99, 255] })
    probe.process.kill('SIGTERM')
    expect((await probe.exit).code).toBe(0)
  })
})
