import { fileURLToPath } from 'node:url'
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import { dialogFit } from './support/devicePageView'
import { boxesSource } from './support/boxes'
import { PhoneSim } from './support/phone-sim'
import { probeFixture } from './support/probeFixture'
import { startWmDisplay, type WmDisplay } from './support/wmDisplay'

// The device page in the real window: from the tavrin:// origin it connects a
// simulated phone through the form and shows it online; under a window manager, its
// two dialogs fit the window at 1280 × 720 and 900 × 600 (screenshots in build/screenshots/).

const SHOTS = fileURLToPath(new URL('../../build/screenshots/', import.meta.url))
const SIZES = [
  [1280, 720],
  [900, 600],
] as const

const probe = probeFixture()
let sim: PhoneSim | undefined

afterEach(async () => {
  await sim?.stop()
  sim = undefined
})

const connectThroughTheForm = (ip: string) => `
  onPage('load', async () => {
    const out = { url: location.href }
    ;(await until(() => byText('button', '连接设备', document), 20000)).click()
    const ip = await until(() => document.querySelector('input[placeholder="请输入 IP 地址"]'), 20000)
    ip.value = ${JSON.stringify(ip)}
    ip.dispatchEvent(new Event('input'))
    byText('button', '连接', ip.closest('.el-dialog')).click()
    out.state = await until(() => [...document.querySelectorAll('.device-list .el-tag')].map((t) => t.textContent.trim()).find((t) => t === '在线'), 20000)
    out.row = [...document.querySelectorAll('.device-list .el-table__body td')].map((td) => td.textContent.trim()).slice(0, 3)
    await report(out)
  })
`

describe('the device page in the real window', () => {
  it('connects a phone from the tavrin:// origin', async () => {
    sim = await PhoneSim.start({ address: '127.0.0.76', port: 19010, behaviours: [['phone', {}]] })
    probe.start(connectThroughTheForm('127.0.0.76'))
    const data = await probe.report(45_000)
    expect(data).toEqual({ url: 'tavrin://localhost/', state: '在线', row: ['127.0.0.76:19010', '127.0.0.76', '19010'] })
    await sim.next((r) => r.event === 'loginReply' && r.fun === 'appLogin')
    expect(await probe.stop()).toBe(0)
  })
})

// The page opens each dialog and reports how it fits at each size the test gives the
// window, first 1280 × 720, then 900 × 600, then back before the next dialog.
const reportTheDialogs = (ip: string) => `
  ${boxesSource}
  const sizes = ${JSON.stringify(SIZES)}
  const fits = ${JSON.stringify({ connect: dialogFit('连接设备'), mode: dialogFit('修改连接模式') })}
  onPage('load', async () => {
    const shownDialog = (title) => [...document.querySelectorAll('.el-overlay-dialog')].find((d) => d.getAttribute('aria-label') === title && d.getBoundingClientRect().width > 0)
    const atEachSize = async (name, title) => {
      for (const [width, height] of sizes) {
        await until(() => innerWidth === width && innerHeight === height)
        // Until the dialog has stopped moving (its opening animation, the new size).
        let last = ''
        for (;;) {
          await frames()
          const r = shownDialog(title).querySelector('.el-dialog').getBoundingClientRect()
          const now = [r.left, r.top, r.width, r.height].join()
          if (now === last) break
          last = now
        }
        await report({ dialog: name, size: [innerWidth, innerHeight], problems: await fitProblems(fits[name]) })
      }
      await until(() => innerWidth === sizes[0][0] && innerHeight === sizes[0][1])
    }
    await until(() => window.PAGE_LOADED)
    ;(await until(() => byText('button', '连接设备', document))).click()
    const connect = await until(() => shownDialog('连接设备'))
    await until(() => connect.textContent.includes('暂无在线设备'))
    await atEachSize('connect', '连接设备')
    const ip = connect.querySelector('input[placeholder="请输入 IP 地址"]')
    ip.value = ${JSON.stringify(ip)}
    ip.dispatchEvent(new Event('input'))
    byText('button', '连接', connect).click()
    await until(() => [...document.querySelectorAll('.device-list .el-tag')].find((t) => t.textContent.trim() === '在线'))
    await until(() => !shownDialog('连接设备'))
    ;(await until(() => byText('button', '修改模式', document))).click()
    await until(() => shownDialog('修改连接模式'))
    await atEachSize('mode', '修改连接模式')
  })
`

describe('the device dialogs in the real window under a window manager', () => {
  let wm: WmDisplay
  beforeAll(async () => {
    wm = await startWmDisplay()
  })
  afterAll(async () => {
    await wm?.stop()
  })

  it('the connect dialog with no phone online and the mode dialog fit 1280 × 720 and 900 × 600', async () => {
    sim = await PhoneSim.start({ address: '127.0.0.162', port: 19010, behaviours: [['phone', {}]] })
    probe.start(reportTheDialogs('127.0.0.162'), { env: wm.env })
    const window = await probe.window(60_000)
    for (const dialog of ['connect', 'mode']) {
      for (const [width, height] of SIZES) {
        if (width !== SIZES[0][0]) window.resize(width, height)
        const data = await probe.report(60_000)
        expect(data, `${dialog} at ${width} × ${height}`).toEqual({ dialog, size: [width, height], problems: [] })
        window.screenshot(`${SHOTS}device-${dialog}-${width}x${height}.png`)
      }
      window.resize(...SIZES[0])
    }
    expect(await probe.stop()).toBe(0)
  }, 180_000)
})

