// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, type Component } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { flushPromises } from '@vue/test-utils'
import { serviceProvisions } from '@ui/services'
import { mountShell } from '@ui/shell/testing/mountShell'
import { keptAlive } from '@ui/shell/testing/keptAlive'
import DeviceSelector from './DeviceSelector.vue'
import { StubManager } from '@ui/devices/testing/stubManager'

beforeEach(() => {
  document.body.innerHTML = ''
})

async function mountSelector(manager: StubManager, root: Component = DeviceSelector) {
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: {} }, { path: '/image', component: {} }] })
  await router.push('/image')
  const wrapper = mountShell(root, {
    global: { plugins: [router], provide: serviceProvisions({ deviceStore: manager.store() }) },
  })
  const select = wrapper.findComponent({ name: 'ElSelect' })
  return { wrapper, router, select }
}

describe('DeviceSelector', () => {
  it('lists every device with its state, offline ones too, and follows the current device', async () => {
    const manager = new StubManager()
    manager.add('127.0.0.1', 'A', true)
    manager.add('127.0.0.2', 'B <i>x</i>', false)
    manager.current = '127.0.0.1'
    const { select } = await mountSelector(manager)
    expect(select.props('modelValue')).toBe('127.0.0.1')
    const options = [...document.querySelectorAll('.el-select-dropdown__item')].map((o) => o.textContent?.replace(/\s+/g, ' ').trim())
    expect(options).toEqual(['A在线', 'B <i>x</i>离线'])

    // Choosing an offline device selects it; no toast.
    select.vm.$emit('change', '127.0.0.2')
    await nextTick()
    expect(manager.calls).toEqual(['select 127.0.0.2'])
    expect(document.querySelectorAll('.el-message')).toHaveLength(0)

    // With no current device any more, the choice stays as it was.
    manager.records.clear()
    manager.current = null
    manager.notify()
    await nextTick()
    expect(select.props('modelValue')).toBe('127.0.0.2')
  })

  it.each([
    ['another device made current', '127.0.0.2', '127.0.0.2'],
    ['no current device any more', null, ''],
  ])('opened again after %s, it shows what a new selector would', async (_name, current, shown) => {
    const manager = new StubManager()
    manager.add('127.0.0.1', 'A', true)
    manager.add('127.0.0.2', 'B', true)
    manager.current = '127.0.0.1'
    const page = keptAlive(defineComponent({ name: 'Page', render: () => h(DeviceSelector) }))
    const { wrapper } = await mountSelector(manager, page.root)
    await page.show(false)
    manager.current = current
    manager.notify()
    await nextTick()
    await page.show(true)
    await nextTick()
    expect(wrapper.findComponent({ name: 'ElSelect' }).props('modelValue')).toBe(shown)
  })

  it('"设备管理" opens the device page', async () => {
    const { wrapper, router } = await mountSelector(new StubManager())
    await wrapper.get('button').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/')
    expect(wrapper.get('button').text()).toBe('设备管理')
  })
})
