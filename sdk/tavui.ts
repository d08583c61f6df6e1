// Page controls for script pages on the phone. In the tool's own page (which
// has an element "app") the kit stays out of the way.

export interface TavUi {
  mount(root?: HTMLElement): boolean
}

export const tavui: TavUi = {
  mount(root) {
    const host = root ?? (typeof document !== 'undefined' ? document.body : undefined)
    if (typeof document !== 'undefined' && document.getElementById('app')) {
      console.error('tavui: 当前页面不是脚本页面，控件未加载')
      return false
    }
    return host !== undefined
  },
}
