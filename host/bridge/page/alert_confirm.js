// alert sends a message and returns at once; confirm answers a promise of the choice.
(function (bridge) {
  if (!bridge) return
  window.alert = function (message) {
    bridge.invoke('plugin:dialog|message', { message: String(message) })
  }
  window.confirm = function (message) {
    return bridge.invoke('plugin:dialog|confirm', { message: String(message) })
  }
})
