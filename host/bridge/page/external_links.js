// A click on a new-window link to the web, mail or telephone opens it outside.
(function (bridge) {
  if (!bridge) return
  function attach() {
    document.body.addEventListener('click', function (e) {
      let el = e.target
      while (el && el !== document.body && el.tagName !== 'A') el = el.parentElement
      if (!el || el.tagName !== 'A') return
      const href = el.getAttribute('href') || ''
      const outside = /^(https?:\/\/|mailto:|tel:)/.test(href)
      if (href !== '' && outside && el.target === '_blank') {
        e.preventDefault()
        bridge.invoke('plugin:shell|open', { path: el.href })
      }
    })
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', attach)
  else attach()
})
