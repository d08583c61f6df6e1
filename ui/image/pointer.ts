// Pointer positions on a displayed canvas to canvas pixels.

export interface DisplayedRect {
  left: number
  top: number
  width: number
  height: number
}

/** Halves round upward; a point may lie beyond the picture while the pointer is captured. */
export function canvasPoint(
  clientX: number,
  clientY: number,
  rect: DisplayedRect,
  pixelWidth: number,
  pixelHeight: number,
): { x: number; y: number } {
  const sx = rect.width > 0 ? pixelWidth / rect.width : 1
  const sy = rect.height > 0 ? pixelHeight / rect.height : 1
  return { x: Math.floor((clientX - rect.left) * sx + 0.5), y: Math.floor((clientY - rect.top) * sy + 0.5) }
}

/**
 * A press or release of the left button that arrives as a pointer move: while
 * another button is held, pointer events report it that way instead of as a
 * pointer down or up. Null for every other move.
 */
export function leftButtonChange(event: { type: string; button: number; buttons: number }): 'down' | 'up' | null {
  if (event.type !== 'pointermove' || event.button !== 0) return null
  return event.buttons & 1 ? 'down' : 'up'
}

/** A similarity field's text as a number: 0, an empty text, letters or a non-finite value give 60. */
export function parseSimilarity(text: unknown): number {
  const value = Number(typeof text === 'string' ? text.trim() : text)
  return Number.isFinite(value) && value !== 0 ? value : 60
}
