import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { Heartbeat } from './heartbeat.ts'
import { recordingEnv } from './testing/fake-websocket.ts'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

type Outcome = 'pong' | 'fail' | 'hang'

/** A heart-beat whose pings answer as scripted; `stops` are the times (ms) at which stop() is called. */
async function run(outcomes: Outcome[], until: number, stops: number[] = []) {
  const { env } = recordingEnv()
  const pings: number[] = []
  const heartbeat = new Heartbeat(env, 1000, () => {
    pings.push(Date.now() - start)
    const outcome = outcomes[pings.length - 1] ?? 'pong'
    if (outcome === 'fail') return Promise.reject(new Error('请求超时55'))
    return outcome === 'hang' ? new Promise(() => {}) : Promise.resolve(1)
  })
  const start = Date.now()
  heartbeat.start()
  for (const at of [...stops, until]) {
    await vi.advanceTimersByTimeAsync(at - (Date.now() - start))
    if (at !== until) heartbeat.stop()
  }
  return { pings, timers: vi.getTimerCount() }
}

describe('Heartbeat', () => {
  it.each([
    { name: 'pings every interval while pings succeed', outcomes: [], until: 3500, stops: [], pings: [1000, 2000, 3000], timers: 1 },
    { name: 'ends at the first failed ping, with no timer left', outcomes: ['pong', 'fail'] as Outcome[], until: 5000, stops: [], pings: [1000, 2000], timers: 0 },
    { name: 'waits for an unanswered ping before the next interval', outcomes: ['hang'] as Outcome[], until: 5000, stops: [], pings: [1000], timers: 0 },
    { name: 'stop while waiting clears the timer: no ping follows', outcomes: [], until: 5000, stops: [1500], pings: [1000], timers: 0 },
    { name: 'stop before the first ping', outcomes: [], until: 5000, stops: [10], pings: [], timers: 0 },
    { name: 'stop twice is the same as once', outcomes: [], until: 5000, stops: [1500, 1600], pings: [1000], timers: 0 },
  ])('$name', async ({ outcomes, until, stops, pings, timers }) => {
    expect(await run(outcomes, until, stops)).toEqual({ pings, timers })
  })
})
