// What the project page hands its dialogs: its ProjectManager, its toasts and log,
// and the one way its actions report a failure.
import { inject, provide, type InjectionKey } from 'vue'
import type { TaggedLog } from '@ui/shell/log/taggedLog'
import type { Toasts } from '@ui/shell/toasts'
import { failureReport, type FailureReport } from './failureReport'
import type { ProjectManager } from './projectManager'

export interface ProjectPage {
  /** The page's ProjectManager once it has been made and initialised; null before or when that failed. */
  current(): ProjectManager | null
  /** The same, failing while there is none. */
  need(): ProjectManager
  toast: Toasts
  log: TaggedLog
  report: FailureReport
  /** Runs one action: a failure becomes the error toast `prefix` and one line of it; `done` runs either way. */
  act(prefix: string, work: () => Promise<void>, done?: () => void): Promise<void>
}

const PROJECT_PAGE: InjectionKey<ProjectPage> = Symbol('ProjectPage')

/** Makes the page's context over `current` and provides it to the page's dialogs. */
export function provideProjectPage(current: () => ProjectManager | null, toast: Toasts, log: TaggedLog): ProjectPage {
  const report = failureReport(toast, log)
  const page: ProjectPage = {
    current,
    need() {
      const manager = current()
      if (!manager) throw new Error('项目管理尚未初始化')
      return manager
    },
    toast,
    log,
    report,
    async act(prefix, work, done) {
      try {
        await work()
      } catch (e) {
        report.error(prefix, e)
      } finally {
        done?.()
      }
    },
  }
  provide(PROJECT_PAGE, page)
  return page
}

export function useProjectPage(): ProjectPage {
  const page = inject(PROJECT_PAGE)
  if (!page) throw new Error('项目页面的对话框只能用在项目页面里')
  return page
}
