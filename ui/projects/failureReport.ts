// How the project page says that something failed: one line in the toast, the
// whole text in the log under the project manager's tag.
import { errorText } from '@link/errorText'
import type { TaggedLog } from '@ui/shell/log/taggedLog'
import type { Toasts } from '@ui/shell/toasts'
import { oneLineText } from './commandFailure'
import { LOG_TAG } from './projectManager'

export interface FailureReport {
  /** The error toast `prefix` + one line of the failure; the log's error line `prefix` + all of it. */
  error(prefix: string, failure: unknown): void
  /** The same as a warning toast and a warning line. */
  warning(prefix: string, failure: unknown): void
}

export function failureReport(toast: Toasts, log: TaggedLog): FailureReport {
  return {
    error(prefix, failure) {
      const text = errorText(failure)
      toast.error(prefix + oneLineText(failure, text))
      log.error(LOG_TAG, prefix + text)
    },
    warning(prefix, failure) {
      const text = errorText(failure)
      toast.warning(prefix + oneLineText(failure, text))
      log.warn(LOG_TAG, prefix + text)
    },
  }
}
