import { ElMessage } from 'element-plus'

/** The pages' short messages. */
export interface Toasts {
  success(text: string): void
  warning(text: string): void
  error(text: string): void
  info(text: string): void
}

/** The component library's message toasts. */
export const elementToasts: Toasts = {
  success: (text) => void ElMessage.success(text),
  warning: (text) => void ElMessage.warning(text),
  error: (text) => void ElMessage.error(text),
  info: (text) => void ElMessage.info(text),
}
