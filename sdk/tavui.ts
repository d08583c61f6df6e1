// Page controls for script pages on the phone. In the tool's own page (which
// has an element "app") the kit stays out of the way and says so once, on load.

export interface TavUi {
  mount(root?: HTMLElement): boolean
}

const NOT_A_SCRIPT_PAGE = 'tavui: 当前页面不是脚本页面，控件未加载'

function inToolPage(): boolean {
  return typeof document !== 'undefined' && document.getElementById('app') !== null
}

export const tavui: TavUi = {
  mount(root) {
    const host = root ?? (typeof document !== 'undefined' ? document.body : undefined)
    if (inToolPage()) {
      console.error(NOT_A_SCRIPT_PAGE)
      return false
    }
    return host !== undefined
  },
}

if (inToolPage()) console.error(NOT_A_SCRIPT_PAGE)
