// The event service's listener table: event name -> listener ids.
(function (bridge) {
  if (!bridge) return
  const listeners = {}
  bridge.plugins.event = {
    registerListener(event, id) {
      ;(listeners[event] = listeners[event] || []).push(id)
    },
    unregisterListener(event, id) {
      listeners[event] = (listeners[event] || []).filter((x) => x !== id)
    },
    listeners,
  }
})
