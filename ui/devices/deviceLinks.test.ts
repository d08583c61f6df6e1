import { describe, expect, it } from 'vitest'
import { waitForLogin, type DeviceLinks } from './deviceLinks'
import { ManualClock } from './testing/manualClock'

// A device object whose login the test reports, over two links the test can close.
function links(closed: { sys: boolean; app: boolean }) {
  let ready: () => void = () => {}
  const side = (name: 'sys' | 'app') => ({
    conn: { get isClosed() { return closed[name] } },
    ws: { addEventListener: () => {} },
  })
  const android = {
    onAppAndSysCreate: (fn: () => void) => ((ready = fn), 0),
    removeEventListener: () => {},
  }
  return { links: { android, sys: side('sys'), app: side('app') } as unknown as DeviceLinks, login: () => ready() }
}

describe('waitForLogin', () => {
  it.each([
    [{ sys: false, app: false }, true, 'ok'],
    [{ sys: true, app: false }, true, 'sys'],
    [{ sys: false, app: true }, true, 'app'],
    // The relink watches no socket: a login over a closed link does not count, the time-out decides.
    [{ sys: true, app: false }, false, 'timeout'],
  ] as const)('a login reported with links %j (sockets watched: %s) ends as %s', async (closed, watchSockets, outcome) => {
    const clock = new ManualClock()
    const { links: l, login } = links({ ...closed })
    const result = waitForLogin(l, { timeoutMs: 1_000, timers: clock.env, watchSockets })
    login()
    await clock.advance(1_000)
    expect(await result).toBe(outcome)
  })
})
