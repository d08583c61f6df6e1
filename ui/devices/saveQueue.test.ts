import { describe, expect, it } from 'vitest'
import { SaveQueue } from './saveQueue'

// A save the test ends by hand, counting how many run at once.
function gatedQueue() {
  const gates: (() => void)[] = []
  let active = 0
  let most = 0
  let runs = 0
  const queue = new SaveQueue(async () => {
    runs++
    most = Math.max(most, ++active)
    await new Promise<void>((resolve) => gates.push(resolve))
    active--
  })
  return { queue, endNext: () => gates.shift()!(), stats: () => ({ runs, most }) }
}

describe('SaveQueue', () => {
  it('requests while one runs make one waiting save, started only once the first has ended', async () => {
    const { queue, endNext, stats } = gatedQueue()
    void queue.request()
    void queue.request()
    void queue.request()
    expect(stats()).toEqual({ runs: 1, most: 1 })
    endNext()
    // A request at any moment while the first save winds down joins the waiting one.
    for (let tick = 0; tick < 10; tick++) {
      await Promise.resolve()
      void queue.request()
    }
    expect(stats()).toEqual({ runs: 2, most: 1 })
    endNext()
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(stats()).toEqual({ runs: 3, most: 1 })
  })

  it('a caller that awaits its save and asks again at once joins the waiting save', async () => {
    const { queue, endNext, stats } = gatedQueue()
    const first = queue.request()
    const again = first.then(() => queue.request())
    void queue.request()
    endNext()
    await first
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(stats()).toEqual({ runs: 2, most: 1 })
    endNext()
    await again
    expect(stats()).toEqual({ runs: 2, most: 1 })
  })
})
