/** The log area's height when a tool page opens, and the least a drag leaves it. */
export const LOG_START_HEIGHT = 200
export const LOG_MIN_HEIGHT = 50

interface PointerLike {
  pointerId: number
  screenY: number
  currentTarget: EventTarget | null
  /** The pressed button; only the main one (0) drags. */
  button?: number
  preventDefault?(): void
}

/**
 * Dragging a horizontal divider resizes the area below it: the pointer moving
 * up by n pixels makes it n pixels taller, never below `min` nor above `max()`
 * (read when the drag starts; the floor wins where the two cross).
 */
export function useDividerDrag(
  height: () => number,
  setHeight: (px: number) => void,
  min: number,
  max: () => number = () => Infinity,
) {
  let drag: { pointerId: number; startY: number; startHeight: number; ceiling: number } | null = null
  return {
    start(event: PointerLike) {
      if ((event.button ?? 0) !== 0) return
      // No text selection follows the pointer while it drags.
      event.preventDefault?.()
      drag = { pointerId: event.pointerId, startY: event.screenY, startHeight: height(), ceiling: max() }
      ;(event.currentTarget as Element | null)?.setPointerCapture?.(event.pointerId)
    },
    move(event: PointerLike) {
      if (!drag || event.pointerId !== drag.pointerId) return
      setHeight(Math.max(min, Math.min(drag.ceiling, drag.startHeight + (drag.startY - event.screenY))))
    },
    end() {
      drag = null
    },
    get dragging() {
      return drag !== null
    },
  }
}
