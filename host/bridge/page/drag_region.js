// A left press on an element that itself carries the attribute (any value but
// "false") moves the window; a double press maximises or restores it.
(function (bridge) {
  if (!bridge) return
  const attribute = 'data-tavrin-drag-region'
  document.addEventListener('mousedown', function (e) {
    const target = e.target
    if (!target || typeof target.getAttribute !== 'function') return
    const value = target.getAttribute(attribute)
    if (value === null || value === 'false') return
    if (e.button !== 0 || (e.detail !== 1 && e.detail !== 2)) return
    e.preventDefault()
    e.stopImmediatePropagation()
    bridge.invoke(e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging')
  })
})
