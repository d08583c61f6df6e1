import { inject, type InjectionKey } from 'vue'
import { ElMessage, ElMessageBox } from 'element-plus'

/** How a confirm box looks: its kind and its two buttons. */
export interface ConfirmOptions {
  type: 'warning' | 'info' | 'success' | 'error'
  confirmButtonText: string
  cancelButtonText: string
  /** Extra class of the confirm button (e.g. "el-button--danger"). */
  confirmButtonClass?: string
}

/** The pages' short messages and their questions. */
export interface Toasts {
  success(text: string): void
  warning(text: string): void
  error(text: string): void
  info(text: string): void
  /** Asks `message` under `title`: true once confirmed, false when cancelled or dismissed. */
  confirm(message: string, title: string, options: ConfirmOptions): Promise<boolean>
}

/** The component library's message toasts and confirm boxes (its confirm button takes the focus, so Enter confirms). */
const elementToasts: Toasts = {
  success: (text) => void ElMessage.success(text),
  warning: (text) => void ElMessage.warning(text),
  error: (text) => void ElMessage.error(text),
  info: (text) => void ElMessage.info(text),
  confirm: (message, title, options) =>
    ElMessageBox.confirm(message, title, options).then(
      () => true,
      () => false,
    ),
}

/** Where a test or a host of pages puts other toasts: `provide(TOASTS, toasts)` above the pages. */
export const TOASTS: InjectionKey<Toasts> = Symbol('Toasts')

/** The toasts of the page or widget being set up: the ones provided above it, else the component library's. */
export function useToasts(): Toasts {
  return inject(TOASTS, elementToasts)
}
