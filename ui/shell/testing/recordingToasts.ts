import type { Toasts } from '../toasts'

/**
 * Toasts that record what they were told, each as "<kind> <text>"; a question is
 * recorded as "confirm <title>: <message>" and answered with the next of `answers`
 * (false once they run out).
 */
export function recordingToasts(answers: boolean[] = []): { said: string[]; toast: Toasts } {
  const said: string[] = []
  const record = (kind: string) => (text: string) => void said.push(`${kind} ${text}`)
  return {
    said,
    toast: {
      success: record('success'),
      warning: record('warning'),
      error: record('error'),
      info: record('info'),
      confirm: async (message, title) => {
        said.push(`confirm ${title}: ${message}`)
        return answers.shift() ?? false
      },
    },
  }
}
