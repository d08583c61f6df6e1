// Ctrl- or Shift-click, or a click on a new-window link, to a web, mail or
// telephone address opens it outside; clicks already handled are left alone.
(function (bridge) {
  if (!bridge) return
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return
    const path = typeof e.composedPath === 'function' ? e.composedPath() : []
    const link = path.find(function (el) { return el instanceof Element && el.tagName === 'A' })
    if (!link || !link.href) return
    if (!(link.target === '_blank' || e.ctrlKey || e.shiftKey)) return
    let url
    try { url = new URL(link.href) } catch (_) { return }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return
    e.preventDefault()
    bridge.invoke('plugin:opener|open_url', { url: link.href })
  })
})
