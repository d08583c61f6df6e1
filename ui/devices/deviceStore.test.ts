import { describe, expect, it } from 'vitest'
import { computed, effect } from 'vue'
import { StubManager } from './testing/stubManager'

describe('DeviceStore', () => {
  it('mirrors the manager with its own record objects and follows every change, also in place', () => {
    const manager = new StubManager()
    const a = manager.add('127.0.0.1', 'A', true)
    const store = manager.store()
    const list = computed(() => store.getDeviceList().map((d) => `${d.label}:${d.onLine}`))
    let currentOnline: boolean | undefined
    let runs = 0
    effect(() => {
      runs++
      currentOnline = store.getCurrentDevice().value?.onLine
    })
    expect(store.getDeviceList()[0]).toBe(a)
    expect(store.getCurrentDevice().value).toBeNull()

    manager.add('127.0.0.2', 'B', false)
    manager.selectDevice('127.0.0.1')
    expect(list.value).toEqual(['A:true', 'B:false'])
    expect(store.getCurrentDevice().value).toBe(a)
    expect(currentOnline).toBe(true)

    // The manager changes the same record in place and notifies: readers see it.
    const before = runs
    a.onLine = false
    manager.notify()
    expect(list.value).toEqual(['A:false', 'B:false'])
    expect(currentOnline).toBe(false)
    expect(runs).toBeGreaterThan(before)
    expect(store.getDevices().value.get('127.0.0.1')).toBe(a)
  })
})
