import { computed, getCurrentScope, inject, onActivated, onDeactivated, watch, type ComputedRef, type InjectionKey } from 'vue'

// The layout keeps each page made between visits, and may make a page ahead, hidden,
// while the tool is idle. These tie a component inside a page to its showings; outside
// a kept page they do nothing.

/** How the page around a component is rendered: shown, or being made out of sight. */
export interface PageShowing {
  /** False while the page is made ahead: it is rendered but not shown, and not opened. */
  readonly shown: boolean
  /** How many of the page's parts are made while it is made in parts; `ALL_PARTS` otherwise. */
  readonly parts: number
}

/**
 * The parts a page is made in when it is made ahead, out of sight, or shown as the tool
 * starts, one slice of idle time each: the tool page's frame makes its toolbar, log and
 * work area as parts 1 to 3; a page may leave pieces of itself to any of them.
 */
export const PAGE_PARTS = 5
export const ALL_PARTS = Number.POSITIVE_INFINITY

export const PAGE_SHOWING: InjectionKey<PageShowing> = Symbol('PageShowing')
const SHOWN: PageShowing = Object.freeze({ shown: true, parts: ALL_PARTS })

/** How the caller's page is rendered; outside the layout (a page mounted on its own), shown. */
export function usePageShowing(): PageShowing {
  return inject(PAGE_SHOWING, SHOWN)
}

/** Whether part `part` of the caller's page is made; it changes once, when the part is made. */
export function madePart(part: number): ComputedRef<boolean> {
  const showing = usePageShowing()
  return computed(() => showing.parts >= part)
}

/**
 * The caller's watchers and rendering stop while its page is hidden; what changed
 * meanwhile runs once when the page shows again, before its first frame. Call it first
 * in `setup`, so the component's own activation hooks find it running.
 */
export function pausedWhileHidden(): void {
  const scope = getCurrentScope()
  if (!scope) throw new Error('pausedWhileHidden: called outside a component setup')
  onDeactivated(() => scope.pause())
  onActivated(() => scope.resume())
}

/**
 * `action` each time the page opens, the first time included; not while it is made
 * ahead. Shown while its parts still come (as the tool starts), it opens once they all are.
 */
export function onOpened(action: () => void): void {
  const showing = usePageShowing()
  let waiting = false
  onActivated(() => {
    if (!showing.shown || waiting) return
    if (showing.parts === ALL_PARTS) return action()
    waiting = true
    const stop = watch(
      () => showing.parts === ALL_PARTS,
      (all) => {
        if (!all) return
        stop()
        waiting = false
        action()
      },
    )
  })
}

/**
 * `action` each time the page opens, except the opening that made it: a page made
 * ahead runs it at its first opening too, as it has been made before.
 */
export function onReopened(action: () => void): void {
  let madeByOpening = usePageShowing().shown
  onOpened(() => {
    if (madeByOpening) madeByOpening = false
    else action()
  })
}
