import { spawnSync } from 'node:child_process'
import { describe, expect, it } from 'vitest'
import { builtExecutable } from './support/build'
import { probeFixture } from './support/probeFixture'
import { screenshotWhenPainted } from './support/screen'

const probe = probeFixture()

// Runs in the real page after the load event: a round trip on each road (a huge one too), the
// navigation guard, a frame without the bridge, then a report.
const roundTrips = `
  onPage('load', async () => {
    const b = window.__TAVRIN_BRIDGE__
    const out = { url: location.href, secure: window.isSecureContext, clipboard: !!navigator.clipboard,
                  metadata: b.metadata, title: document.title }
    out.ipc = await b.invoke('greet', { name: 'ipc' }).catch((e) => 'failed: ' + e)
    // A body of more than a MiB is read off the loop, the rest of the request unchanged.
    out.hugeBody = (await b.invoke('greet', { name: 'y'.repeat(3 << 20) }).catch((e) => 'failed: ' + e)).length
    out.refused = await b.invoke('plugin:window|maximize').catch(String)
    out.popup = window.open('http://127.0.0.1:9/') === null
    const frame = document.createElement('iframe')
    frame.srcdoc = '<p id="inside">frame</p>'
    await new Promise((r) => { frame.onload = r; document.body.appendChild(frame) })
    out.frame = { loaded: !!frame.contentDocument.getElementById('inside'), bridge: '__TAVRIN_BRIDGE__' in frame.contentWindow }
    location.href = 'http://127.0.0.1:9/'
    await sleep(300)
    out.stayed = location.href
    // From here on the scheme fails, so the bridge takes the message road.
    const realFetch = window.fetch
    window.fetch = (url, init) =>
      String(url).startsWith('tavrin-ipc:') ? Promise.reject(new TypeError('blocked by the test')) : realFetch(url, init)
    out.message = await b.invoke('greet', { name: 'message' }).catch((e) => 'failed: ' + e)
    out.big = (await b.invoke('greet', { name: 'x'.repeat(9000) }).catch((e) => 'failed: ' + e)).length
    await report(out)
  })
`

describe('the real window', () => {
  it('shows the entry page, answers on both roads and ends with 0 on SIGTERM', async () => {
    probe.start(roundTrips)
    const loaded = await probe.next('loaded')
    expect(loaded.label).toBe('main')
    const data = await probe.report(30_000)
    const greeting = (n: string) => `Hello, ${n}! You've been greeted from the tavrindesk host.`
    expect(data).toMatchObject({
      url: 'tavrin://localhost/',
      secure: true,
      clipboard: true,
      metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
      ipc: greeting('ipc'),
      hugeBody: greeting('y'.repeat(3 << 20)).length,
      refused: 'Command plugin:window|maximize not allowed by ACL',
      popup: true,
      frame: { loaded: true, bridge: false },
      stayed: 'tavrin://localhost/',
      message: greeting('message'),
      big: greeting('x'.repeat(9000)).length,
    })
    // The page answers before it is drawn: wait until the screen shows it.
    expect(await screenshotWhenPainted('test-artifacts/main-window.png')).toBeGreaterThanOrEqual(64)
    expect(await probe.stop()).toBe(0)
  })

  it('ends with 0 when the page closes the window', async () => {
    probe.start(`onPage('load', () => window.__TAVRIN_BRIDGE__.invoke('plugin:window|close', { label: 'main' }))`)
    const exit = await probe.next('exit')
    expect(exit.code).toBe(0)
    expect(await probe.exited()).toBe(0)
  })

  it('stops with 101 when there is no display', () => {
    const env = { ...process.env }
    delete env.DISPLAY
    delete env.WAYLAND_DISPLAY
    const r = spawnSync(builtExecutable('host/tavrindesk'), [], { env, encoding: 'utf8', timeout: 20_000 })
    expect(r.status).toBe(101)
    expect(r.stderr).toContain('running the application failed')
  })
})
