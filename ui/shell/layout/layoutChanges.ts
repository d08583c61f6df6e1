/**
 * Calls `action` whenever `element` changes size (a side bar collapsing beside it, the
 * window resized, maximised or made full screen) or the window loses focus or is hidden.
 * Returns the function that stops watching.
 */
export function onLayoutChange(element: Element, action: () => void): () => void {
  // The observer reports the first size at once; only later changes count.
  let first = true
  const observer =
    typeof ResizeObserver === 'function'
      ? new ResizeObserver(() => {
          if (first) first = false
          else action()
        })
      : null
  observer?.observe(element)
  const onVisibility = () => {
    if (document.visibilityState === 'hidden') action()
  }
  window.addEventListener('resize', action)
  window.addEventListener('blur', action)
  document.addEventListener('visibilitychange', onVisibility)
  return () => {
    observer?.disconnect()
    window.removeEventListener('resize', action)
    window.removeEventListener('blur', action)
    document.removeEventListener('visibilitychange', onVisibility)
  }
}
