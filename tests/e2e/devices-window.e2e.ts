import { fileURLToPath } from 'node:url'
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import { dialogFit } from './support/devicePageView'
import { boxesSource } from './support/boxes'
import { PhoneSim } from './support/phone-sim'
import { probeFixture } from './support/probeFixture'
import { startWmDisplay, wmDisplayFixture, type WmDisplay } from './support/wmDisplay'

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


// The connect dialog driven from the keyboard (xdotool, so the keys come as a person's
// do). The fade is slowed to 2 s so that its frames can be sampled and photographed.
// The page reports: "ready" (the form filled, the address field focused), "fading"
// (the dialog has begun to close), "closed" (what every frame of the fade showed, and
// the form opened again), "asking" (the delete question up), "deleted".
const connectFromTheKeyboard = (ip: string) => `
  const shownDialog = (title) => [...document.querySelectorAll('.el-overlay-dialog')].find((d) => d.getAttribute('aria-label') === title && d.getBoundingClientRect().width > 0)
  const toasts = (text) => [...document.querySelectorAll('.el-message')].filter((m) => m.textContent.trim() === text).length
  // What a person sees of the dialog: its box, each label with its box and the box of
  // the field beside it (all from the corner of the overlay, which the fade moves), the
  // fields' texts and values, which mode is chosen, and the online devices listed.
  const look = (overlay) => {
    const corner = overlay.getBoundingClientRect()
    const box = (e) => { const r = e.getBoundingClientRect(); return [r.left - corner.left, r.top - corner.top, r.width, r.height] }
    const dialog = overlay.querySelector('.el-dialog')
    const listed = [...dialog.querySelectorAll('.el-divider ~ *')].map((e) => e.innerText.trim()).join(' ')
    return [{ what: 'dialog', boxes: box(dialog), text: listed }, ...[...overlay.querySelectorAll('.el-form-item')].map((item) => {
      const label = item.querySelector('.el-form-item__label')
      const field = item.querySelector('.el-form-item__content')
      const values = [...field.querySelectorAll('input:not([type=radio])')].map((i) => i.value)
      const chosen = field.querySelector('.el-radio.is-checked')?.textContent.trim() ?? ''
      return { what: label.textContent.trim(), boxes: [...box(label), ...box(field)], text: [field.innerText.replace(/\\s+/g, ' ').trim(), ...values, chosen].join(' | ') }
    })]
  }
  // How \`now\` differs from \`then\`: a text, or a box by more than a pixel (the fade's
  // transform rounds boxes to the half pixel).
  const changes = (then, now) =>
    now.flatMap((part, i) => {
      const was = then[i]
      if (!was || was.what !== part.what || was.text !== part.text) return [part.what + ': ' + (was?.text ?? '-') + ' -> ' + part.text]
      const moved = part.boxes.some((v, k) => Math.abs(v - was.boxes[k]) > 1)
      return moved ? [part.what + ': ' + was.boxes.map(Math.round) + ' -> ' + part.boxes.map(Math.round)] : []
    })
  // The form's values as one reads them.
  const form = (overlay) => ({
    name: overlay.querySelector('input[placeholder="请输入设备名称"]').value,
    ip: overlay.querySelector('input[placeholder="请输入 IP 地址"]').value,
    mode: overlay.querySelector('.el-radio.is-checked')?.textContent.trim(),
    hint: overlay.querySelector('.mode-hint').textContent.trim(),
    port: overlay.querySelector('.el-input-number input').value,
  })
  const settled = async (overlay) => {
    let last = ''
    for (;;) {
      await frames()
      const now = JSON.stringify(overlay.querySelector('.el-dialog').getBoundingClientRect())
      if (now === last && !overlay.getAnimations({ subtree: true }).length) return
      last = now
    }
  }
  const type = (input, text) => {
    input.value = text
    input.dispatchEvent(new Event('input'))
  }
  onPage('load', async () => {
    await until(() => window.PAGE_LOADED)
    document.documentElement.style.setProperty('--el-transition-duration', '2s')
    ;(await until(() => byText('button', '连接设备'))).click()
    const overlay = await until(() => shownDialog('连接设备'))
    await settled(overlay)
    type(overlay.querySelector('input[placeholder="请输入设备名称"]'), '手机')
    const address = overlay.querySelector('input[placeholder="请输入 IP 地址"]')
    type(address, ${JSON.stringify(ip)})
    byText('.el-radio', '高级模式（自动授权）', overlay).querySelector('input').click()
    await until(() => overlay.querySelector('.el-input-number input').value === '19011')
    await frames()
    const before = form(overlay)
    address.focus()
    await report({ step: 'ready', before })

    // The fade begins with the success toast; every frame of it is compared with its first.
    await until(() => toasts('连接成功') > 0, 30000, 'the connection')
    const closing = look(overlay)
    const formClosing = form(overlay)
    void report({ step: 'fading' })
    const moved = []
    for (let n = 1; shownDialog('连接设备'); n++) {
      await frame()
      if (shownDialog('连接设备')) moved.push(...changes(closing, look(overlay)).map((c) => 'frame ' + n + ': ' + c))
    }
    document.documentElement.style.removeProperty('--el-transition-duration')
    byText('button', '连接设备').click()
    const again = await until(() => shownDialog('连接设备'))
    await settled(again)
    await report({ step: 'closed', formClosing, moved, again: form(again), connected: toasts('连接成功'), rows: document.querySelectorAll('.device-list .el-table__body tr').length })

    again.querySelector('.el-dialog__headerbtn').click()
    await until(() => !shownDialog('连接设备'))
    byText('button', '删除').click()
    const box = await until(() => document.querySelector('.el-message-box'))
    await until(() => document.activeElement && box.contains(document.activeElement))
    await report({ step: 'asking', question: box.querySelector('.el-message-box__message').textContent.trim() })
    await until(() => toasts('设备已删除') > 0, 20000, 'the deletion')
    await report({ step: 'deleted', rows: document.querySelectorAll('.device-list .el-table__body tr').length })
  })
`

// Every permission the advanced mode checks, already granted: the connection asks for none.
const GRANTS = ['openAllFile', 'openFloatWindow', 'openInput', 'openSms', 'openContacts', 'openNotification', 'openMustPermissions', 'openAccessibilityService']

describe('the connect dialog from the keyboard in the real window', () => {
  const wm = wmDisplayFixture()

  it('Enter connects once, nothing moves while the dialog fades out, opened again the form is fresh, and Enter confirms the delete question', async () => {
    // An address of its own: other runs of these tests may have phones up at the same time.
    const ip = `127.0.0.${200 + Math.floor(Math.random() * 50)}`
    sim = await PhoneSim.start({
      address: ip,
      port: 19011,
      behaviours: [['phone', { device_info: { packName: 'com.tavrin.sim' }, auth: { granted: Object.fromEntries(GRANTS.map((g) => [g, true])) } }]],
    })
    probe.start(connectFromTheKeyboard(ip), { env: wm.env })
    const window = await probe.window(60_000)
    const ready = await probe.report(60_000)
    expect(ready.step).toBe('ready')
    window.screenshot(`${SHOTS}device-connect-keyboard-before.png`)
    // Two Enters at once, as a person who presses it twice: one connection.
    window.press(['Return', 'Return'])
    expect((await probe.report(30_000)).step).toBe('fading')
    // Half way through the fade.
    await new Promise((r) => setTimeout(r, 1000))
    window.screenshot(`${SHOTS}device-connect-keyboard-fading.png`)
    const closed = await probe.report(60_000)
    expect(closed.step).toBe('closed')
    // The dialog fades out as it was when the connection succeeded.
    expect(closed.formClosing).toEqual(ready.before)
    expect(closed.moved, 'frames of the fade that differ from its first').toEqual([])
    expect(closed.connected).toBe(1)
    expect(closed.rows).toBe(1)
    // The name, the mode and its port are reset; the address is kept.
    expect(closed.again).toEqual({ name: '', ip, mode: '无障碍模式（默认）', hint: '无障碍模式：端口 19010，需要手动开启无障碍权限', port: '19010' })
    window.screenshot(`${SHOTS}device-connect-keyboard-again.png`)
    expect(sim.reports.filter((r) => r.event === 'connected').map((r) => r.link)).toEqual(['sys', 'app'])

    const asking = await probe.report(30_000)
    expect(asking).toEqual({ step: 'asking', question: `确定要删除设备 "手机" 吗？删除后将无法恢复。` })
    window.press(['Return'])
    expect(await probe.report(30_000)).toEqual({ step: 'deleted', rows: 0 })
    expect(await probe.stop()).toBe(0)
  }, 180_000)
})
