import { validBounds } from './nodeBounds.ts'

/** A vertical stretch in a scrolled view's content, in CSS pixels. */
export interface Span {
  top: number
  bottom: number
}

/**
 * Where a node's outline shows on the picture: its device bounds scaled to the
 * canvas as displayed, `offsetTop` being the displayed picture's top in the
 * scrolled content. None without bounds or without a screen size.
 */
export function outlineSpan(
  bounds: unknown,
  screenHeight: number,
  displayedHeight: number,
  offsetTop: number,
): Span | null {
  const b = validBounds(bounds)
  if (!b || !(screenHeight > 0) || !(displayedHeight > 0)) return null
  const scale = displayedHeight / screenHeight
  const [top, bottom] = b[1] <= b[3] ? [b[1], b[3]] : [b[3], b[1]]
  return { top: offsetTop + top * scale, bottom: offsetTop + bottom * scale }
}

/**
 * The scroll offset that brings `span` into a view `viewHeight` high, moving as
 * little as possible: unchanged when it is already in view, its top at the
 * view's top when it is taller than the view. `margin` keeps the outline's
 * stroke in view too.
 */
export function revealScrollTop(span: Span, scrollTop: number, viewHeight: number, margin = 4): number {
  const top = Math.max(0, span.top - margin)
  const bottom = span.bottom + margin
  if (bottom - top > viewHeight || top < scrollTop) return top
  if (bottom > scrollTop + viewHeight) return bottom - viewHeight
  return scrollTop
}
