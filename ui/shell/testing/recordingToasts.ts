import type { Toasts } from '../toasts'

/** Toasts that record what they were told, each as "<kind> <text>". */
export function recordingToasts(): { said: string[]; toast: Toasts } {
  const said: string[] = []
  const record = (kind: string) => (text: string) => void said.push(`${kind} ${text}`)
  return { said, toast: { success: record('success'), warning: record('warning'), error: record('error'), info: record('info') } }
}
