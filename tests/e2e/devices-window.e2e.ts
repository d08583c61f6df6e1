import { afterEach, describe, expect, it } from 'vitest'
import { PhoneSim } from './support/phone-sim'
import { startProbe, type Probe } from './support/probe'

// The device page in the real window: from the tavrin:// origin it connects a
// simulated phone through the form and shows it online.

let probe: Probe | undefined
let sim: PhoneSim | undefined

afterEach(async () => {
  if (probe && probe.process.exitCode === null) probe.process.kill('SIGKILL')
  probe = undefined
  await sim?.stop()
  sim = undefined
})

const connectThroughTheForm = (ip: string) => `
  window.addEventListener('load', async () => {
    const until = async (find, ms = 20000) => {
      const end = Date.now() + ms
      for (;;) {
        const found = find()
        if (found) return found
        if (Date.now() > end) throw new Error('not found in time: ' + find)
        await new Promise((r) => setTimeout(r, 100))
      }
    }
    const button = (root, label) => [...root.querySelectorAll('button')].find((b) => b.textContent.trim() === label)
    const out = { url: location.href }
    try {
      ;(await until(() => button(document, '连接设备'))).click()
      const ip = await until(() => document.querySelector('input[placeholder="请输入 IP 地址"]'))
      ip.value = ${JSON.stringify(ip)}
      ip.dispatchEvent(new Event('input'))
      button(ip.closest('.el-dialog'), '连接').click()
      out.state = await until(() => [...document.querySelectorAll('.device-list .el-tag')].map((t) => t.textContent.trim()).find((t) => t === '在线'))
      out.row = [...document.querySelectorAll('.device-list .el-table__body td')].map((td) => td.textContent.trim()).slice(0, 3)
    } catch (e) {
      out.error = String(e)
    }
    await window.__TAVRIN_BRIDGE__.invoke('probe_report', out)
  })
`

describe('the device page in the real window', () => {
  it('connects a phone from the tavrin:// origin', async () => {
    sim = await PhoneSim.start({ address: '127.0.0.76', port: 19010, behaviours: [['phone', {}]] })
    probe = startProbe(connectThroughTheForm('127.0.0.76'))
    const { data } = (await probe.next('report', 45_000)) as unknown as { data: Record<string, unknown> }
    expect(data).toEqual({ url: 'tavrin://localhost/', state: '在线', row: ['127.0.0.76:19010', '127.0.0.76', '19010'] })
    await sim.next((r) => r.event === 'loginReply' && r.fun === 'appLogin')
    probe.process.kill('SIGTERM')
    expect((await probe.exit).code).toBe(0)
  })
})
