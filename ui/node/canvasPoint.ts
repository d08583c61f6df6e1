/** Where the canvas's pixels are shown: its content box in client coordinates. */
export interface ContentBox {
  left: number
  top: number
  width: number
  height: number
}

/** The content box of an element: its border box less borders and padding. */
export function contentBox(element: Element): ContentBox {
  const rect = element.getBoundingClientRect()
  const style = getComputedStyle(element)
  const px = (name: string) => Number.parseFloat(style.getPropertyValue(name)) || 0
  const left = px('border-left-width') + px('padding-left')
  const top = px('border-top-width') + px('padding-top')
  const right = px('border-right-width') + px('padding-right')
  const bottom = px('border-bottom-width') + px('padding-bottom')
  return { left: rect.left + left, top: rect.top + top, width: rect.width - left - right, height: rect.height - top - bottom }
}

/** The canvas pixel under a client point, mapped through the shown content box. */
export function canvasPoint(
  clientX: number,
  clientY: number,
  box: ContentBox,
  canvas: { width: number; height: number },
): { x: number; y: number } {
  return {
    x: Math.floor(((clientX - box.left) * canvas.width) / box.width),
    y: Math.floor(((clientY - box.top) * canvas.height) / box.height),
  }
}
