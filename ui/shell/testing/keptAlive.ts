import { defineComponent, h, KeepAlive, nextTick, ref, type Component } from 'vue'

/**
 * `page` as the layout keeps it: inside KeepAlive, shown or hidden (another page in its
 * place) by `show`. Mount `root`; `show(false)` then `show(true)` is leaving the page and
 * opening it again.
 */
export function keptAlive(page: Component) {
  const visible = ref(true)
  const Other = defineComponent({ name: 'OtherPage', render: () => h('div', { class: 'other-page' }) })
  const root = defineComponent({ name: 'KeptAlive', render: () => h(KeepAlive, null, [visible.value ? h(page) : h(Other)]) })
  const show = async (shown: boolean) => {
    visible.value = shown
    await nextTick()
  }
  return { root, show }
}
