import { mount, type ComponentMountingOptions } from '@vue/test-utils'
import ElementPlus from 'element-plus'
import * as ElementPlusIcons from '@element-plus/icons-vue'
import type { Component } from 'vue'

/** Mounts a shell widget with the widget library and the icons registered by name, as the app does. */
export function mountShell<C extends Component>(component: C, options: ComponentMountingOptions<C> = {}) {
  const icons = Object.fromEntries(Object.entries(ElementPlusIcons))
  return mount(component, {
    attachTo: document.body,
    ...options,
    global: {
      ...options.global,
      plugins: [ElementPlus, ...(options.global?.plugins ?? [])],
      components: { ...icons, ...options.global?.components },
    },
  } as ComponentMountingOptions<C>)
}

/** Text of the toasts currently on the page. */
export function toasts(): string[] {
  return [...document.querySelectorAll('.el-message')].map((m) => m.textContent?.trim() ?? '')
}
