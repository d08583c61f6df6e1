// Ctrl+Shift+I opens or closes the developer tools.
(function (bridge) {
  if (!bridge) return
  document.addEventListener('keydown', function (e) {
    if (e.ctrlKey && e.shiftKey && e.code === 'KeyI') bridge.invoke('plugin:webview|internal_toggle_devtools')
  })
})
