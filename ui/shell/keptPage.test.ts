// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { defineComponent, h, nextTick, ref, watch } from 'vue'
import { onReopened, pausedWhileHidden } from './keptPage'
import { keptAlive } from './testing/keptAlive'

// A page that counts what it does: renders of a shared value, runs of a watcher on it,
// and reopenings.
function countingPage(source: { value: number }, pause: boolean) {
  const counts = { renders: 0, watched: [] as number[], reopened: 0 }
  const page = defineComponent({
    name: 'CountingPage',
    setup() {
      if (pause) pausedWhileHidden()
      watch(() => source.value, (v) => void counts.watched.push(v))
      onReopened(() => void counts.reopened++)
      return () => {
        counts.renders++
        return h('p', { class: 'shown' }, String(source.value))
      }
    },
  })
  return { page, counts }
}

beforeEach(() => {
  document.body.innerHTML = ''
})

describe('kept pages', () => {
  it.each([
    ['paused', true, { whileHidden: 0, watchedWhileHidden: [] }],
    ['not paused', false, { whileHidden: 2, watchedWhileHidden: [1, 2] }],
  ])('%s: hidden changes render and run watchers only once shown again', async (_name, pause, want) => {
    const source = ref(0)
    const { page, counts } = countingPage(source, pause)
    const kept = keptAlive(page)
    const wrapper = mount(kept.root, { attachTo: document.body })
    await kept.show(false)
    const rendersHidden = counts.renders
    for (const v of [1, 2]) {
      source.value = v
      await nextTick()
    }
    expect(counts.renders - rendersHidden).toBe(want.whileHidden)
    expect(counts.watched).toEqual(want.watchedWhileHidden)
    await kept.show(true)
    await nextTick()
    expect(wrapper.get('.shown').text()).toBe('2')
    // Once shown: the last value, once (the paused page sees only where the value ended).
    expect(counts.watched.at(-1)).toBe(2)
    if (pause) expect(counts.watched).toEqual([2])
  })

  it('onReopened runs on each opening after the first, and never outside a kept page', async () => {
    const kept = countingPage(ref(0), true)
    const { root, show } = keptAlive(kept.page)
    mount(root, { attachTo: document.body })
    await nextTick()
    expect(kept.counts.reopened).toBe(0)
    for (const expected of [1, 2]) {
      await show(false)
      await show(true)
      await nextTick()
      expect(kept.counts.reopened).toBe(expected)
    }
    const alone = countingPage(ref(0), true)
    mount(alone.page, { attachTo: document.body })
    await nextTick()
    expect(alone.counts.reopened).toBe(0)
  })
})
