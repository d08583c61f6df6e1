import { getCurrentScope, onActivated, onDeactivated } from 'vue'

// The layout keeps each page made between visits. These tie a component inside a
// page to its showings; outside a kept page they do nothing.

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

/** `action` each time the page opens again after its first opening. */
export function onReopened(action: () => void): void {
  let opened = false
  onActivated(() => {
    if (opened) action()
    opened = true
  })
}
