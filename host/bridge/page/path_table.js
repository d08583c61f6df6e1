// The path separator table of the path service.
(function (bridge) {
  if (bridge) bridge.plugins.path = { sep: '/', delimiter: ':' }
})
