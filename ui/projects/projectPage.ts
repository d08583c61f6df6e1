// What the project page hands its dialogs: its ProjectManager, its toasts and log,
// and the one way its actions report a failure.
import { inject, provide, type InjectionKey } from 'vue'
import type { TaggedLog } from '@ui/shell/log/taggedLog'
import { useToasts, type Toasts } from '@ui/shell/toasts'
import { failureReport, type FailureReport } from './failureReport'
import type { ProjectManager } from './projectManager'

export interface ProjectPage {
  /**
   * The ProjectManager of the page's showing once it has been made and initialised
   * (an action begun before then waits for it); null when that failed.
   */
  current(): Promise<ProjectManager | null>
  /** The same, failing when there is none. */
  need(): Promise<ProjectManager>
  toast: Toasts
  log: TaggedLog
  report: FailureReport
  /** Runs one action: a failure becomes the error toast `prefix` and one line of it; `done` runs either way. */
  act(prefix: string, work: () => Promise<void>, done?: () => void): Promise<void>
}

const PROJECT_PAGE: InjectionKey<ProjectPage> = Symbol('ProjectPage')

/** Makes the page's context over `current`, with the page's toasts, and provides it to the page's dialogs. */
export function provideProjectPage(current: () => Promise<ProjectManager | null>, log: TaggedLog): ProjectPage {
  const toast = useToasts()
  const report = failureReport(toast, log)
  const page: ProjectPage = {
    current,
    async need() {
      const manager = await current()
      if (!manager) throw new Error('项目管理初始化失败')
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
