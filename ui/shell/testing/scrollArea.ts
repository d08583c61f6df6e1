// jsdom lays nothing out. This gives the elements that match a selector the box of a
// scroll area of a set height, as an engine would: the content is as tall as the first
// child's style height says, scrollTop stays within it (also when the content shrinks),
// and a scroll fires "scroll" after the call, not inside it.

type Box = { height: number }

/** Lays out every element matching `selector` as a scroll area `box.height` px high; returns the undo. */
export function layOutScrollAreas(selector: string, box: Box): () => void {
  const proto = HTMLElement.prototype
  const base = (name: string) => Object.getOwnPropertyDescriptor(Element.prototype, name)!
  const tops = new WeakMap<Element, number>()
  const isArea = (el: Element) => el.matches(selector)
  const content = (el: Element) => parseFloat((el.firstElementChild as HTMLElement | null)?.style.height ?? '') || 0
  const scrollHeight = (el: Element) => Math.max(box.height, content(el))
  const maxTop = (el: Element) => scrollHeight(el) - box.height
  const top = (el: Element) => Math.min(tops.get(el) ?? 0, maxTop(el))

  Object.defineProperty(proto, 'clientHeight', {
    configurable: true,
    get(this: HTMLElement) {
      return isArea(this) ? box.height : base('clientHeight').get!.call(this)
    },
  })
  Object.defineProperty(proto, 'scrollHeight', {
    configurable: true,
    get(this: HTMLElement) {
      return isArea(this) ? scrollHeight(this) : base('scrollHeight').get!.call(this)
    },
  })
  Object.defineProperty(proto, 'scrollTop', {
    configurable: true,
    get(this: HTMLElement) {
      return isArea(this) ? top(this) : base('scrollTop').get!.call(this)
    },
    set(this: HTMLElement, value: number) {
      if (!isArea(this)) return base('scrollTop').set!.call(this, value)
      const next = Math.max(0, Math.min(value, maxTop(this)))
      const moved = next !== top(this)
      tops.set(this, next)
      if (moved) setTimeout(() => this.dispatchEvent(new Event('scroll')), 0)
    },
  })
  const scrollTo = proto.scrollTo
  proto.scrollTo = function (this: HTMLElement, options?: ScrollToOptions | number, y?: number) {
    const wanted = typeof options === 'number' ? y : options?.top
    if (wanted !== undefined) this.scrollTop = wanted
  } as typeof proto.scrollTo
  return () => {
    for (const name of ['clientHeight', 'scrollHeight', 'scrollTop']) delete (proto as unknown as Record<string, unknown>)[name]
    proto.scrollTo = scrollTo
  }
}
