import { nextTick, shallowRef, type Component, type InjectionKey } from 'vue'
import { loadRouteLocation, type Router } from 'vue-router'
import { errorText } from '@link/errorText'
import { PAGE_PARTS } from './keptPage'

/** Waits for the next slice of idle time. */
export type IdleSlice = () => Promise<void>

/** A page being made in parts: out of sight, or (the page the tool starts on) while shown. */
export interface Making {
  name: string
  parts: number
  whileShown: boolean
}

export const KEPT_PAGES: InjectionKey<KeptPages> = Symbol('KeptPages')

/**
 * The pages the layout keeps made: each page opened so far, and those made ahead,
 * hidden, while the tool is idle. A page is made ahead one part per slice of idle time,
 * so that no long task appears; a page about to open stops being made and is opened as
 * it stands.
 */
export class KeptPages {
  /** The route names of the pages made, in the order they were made. */
  readonly made = shallowRef<readonly string[]>([])
  readonly making = shallowRef<Making | null>(null)
  // Pages whose opening has begun: made by it, never ahead.
  private readonly opening = new Set<string>()

  constructor(
    private readonly router: Router,
    private readonly slice: IdleSlice = afterNextFrame,
  ) {
    router.beforeEach(async (to) => {
      if (typeof to.name === 'string') await this.claim(to.name)
    })
  }

  /** The page of route `name`, once its component is loaded. */
  component(name: string): Component | undefined {
    const page = this.router.getRoutes().find((r) => r.name === name)?.components?.default
    // Until it is loaded the record holds the function that loads it.
    return typeof page === 'object' ? page : undefined
  }

  /** Keeps the page of route `name` made from now on. */
  keep(name: string): void {
    if (!this.made.value.includes(name)) this.made.value = [...this.made.value, name]
  }

  /**
   * The pages of the routes marked `meta.ahead`, in their order: loaded and made one
   * after another, each step in a slice of its own. A page opened meanwhile is left to
   * its opening. A step that fails goes to `report`, and the next page is tried.
   */
  async prepareAhead(report: (message: string) => void): Promise<void> {
    for (const route of this.router.getRoutes()) {
      if (!route.meta.ahead || typeof route.name !== 'string') continue
      try {
        await this.prepare(route.name)
      } catch (e) {
        if (this.making.value?.name === route.name) this.making.value = null
        report(`提前准备页面 ${route.path} 失败: ${errorText(e)}`)
      }
    }
  }

  /**
   * The page the tool starts on shows in parts, one per slice of idle time, the first a
   * slice after its code has run and `after` has settled (other start-up work that
   * should not share a task with a part): start-up then runs in short tasks. Its
   * opening waits for its last part. A page chosen before it shows opens whole.
   */
  showFirstPageInParts(after: Promise<unknown> = Promise.resolve()): void {
    const start = this.router.options.history.location
    const stop = this.router.beforeResolve(async (to) => {
      stop()
      if (to.fullPath !== start || typeof to.name !== 'string' || !this.component(to.name)) return
      await after.catch(() => {})
      await this.slice()
      this.making.value = { name: to.name, parts: 1, whileShown: true }
      void this.partsWhileShown(to.name)
    })
  }

  private async partsWhileShown(name: string): Promise<void> {
    for (let parts = 2; parts <= PAGE_PARTS + 1; parts++) {
      await this.slice()
      if (this.making.value?.name !== name) return
      this.making.value = parts <= PAGE_PARTS ? { name, parts, whileShown: true } : null
    }
  }

  private async prepare(name: string): Promise<void> {
    if (this.left(name)) return
    await this.slice()
    // Its code runs, and its styles apply, in a slice of their own.
    await loadRouteLocation(this.router.resolve({ name }))
    await this.make(name)
  }

  /** Makes the page of route `name` out of sight, part by part, a slice each, then puts it away; its opening ends it early. */
  private async make(name: string): Promise<void> {
    this.keep(name)
    for (let parts = 0; parts <= PAGE_PARTS; parts++) {
      await this.slice()
      if (this.opening.has(name)) return
      this.making.value = { name, parts, whileShown: false }
    }
    // One more slice for the last part's style and layout, then it is put away.
    await this.slice()
    if (this.making.value?.name === name) this.making.value = null
  }

  /** Made, or being opened: nothing to do ahead. */
  private left(name: string): boolean {
    return this.opening.has(name) || this.made.value.includes(name)
  }

  /** The page of route `name` is about to open: it is no longer made ahead, and stops being made. */
  private async claim(name: string): Promise<void> {
    this.opening.add(name)
    if (this.making.value?.name !== name || this.making.value.whileShown) return
    this.making.value = null
    // Put away before it opens, so that its opening is one like any other.
    await nextTick()
  }
}

/** Resolves after the next frame has been drawn (or after 500 ms when frames do not come: a hidden window). */
export function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 500)
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(timer)
        resolve()
      }, 0),
    )
  })
}
