// Page script for the OpenCV start-up benchmark: runs at document start in the
// real window (probe host) or in Chromium. A timer heartbeat measures how long
// the main thread was away between two beats (WebKit has no Long Tasks API);
// the longest gap from start until 5 s after OpenCV is ready bounds the
// longest task. Also notes when the first frame came, when OpenCV's script
// defined `cv`, when its WebAssembly was handed to the engine and when the
// module was ready. Reports through `report(result)` (defined by the caller).
;(() => {
  const now = () => performance.now()
  const marks = { start: now() }
  const gaps = []
  let last = marks.start
  let longest = { at: 0, ms: 0 }
  let stopAt = Infinity
  let reported = false

  const finish = () => {
    if (reported) return
    reported = true
    const resource = performance.getEntriesByType('resource').find((e) => e.name.endsWith('/opencv.js'))
    if (resource) {
      marks.scriptFetchStart = resource.fetchStart
      marks.scriptFetched = resource.responseEnd
    }
    const round = (v) => (typeof v === 'number' ? Math.round(v) : v)
    report({
      marks: Object.fromEntries(Object.entries(marks).map(([k, v]) => [k, round(v)])),
      longest: { at: round(longest.at), ms: round(longest.ms) },
      gaps: gaps.map(([at, ms]) => [round(at), round(ms)]),
    })
  }

  const beat = () => {
    const t = now()
    const gap = t - last
    if (gap > longest.ms) longest = { at: last, ms: gap }
    if (gap > 50) gaps.push([last, gap])
    last = t
    if (t >= stopAt) finish()
    else setTimeout(beat, 0)
  }
  setTimeout(beat, 0)
  requestAnimationFrame(() => (marks.firstFrame = now()))

  const ready = () => {
    if (marks.ready !== undefined) return
    marks.ready = now()
    stopAt = marks.ready + 5000
  }
  let cv
  Object.defineProperty(window, 'cv', {
    configurable: true,
    enumerable: true,
    get: () => cv,
    set(value) {
      cv = value
      if (value && typeof value.then === 'function' && marks.cvDefined === undefined) {
        marks.cvDefined = now()
        value.then(ready, (e) => {
          marks.failed = String(e)
          stopAt = now()
        })
      } else if (value && typeof value.Mat === 'function') ready()
    },
  })

  // When the script asks for its WebAssembly, and when the response's head comes.
  const originalFetch = window.fetch
  window.fetch = function (input, ...rest) {
    const result = originalFetch.call(this, input, ...rest)
    if (String(input).endsWith('opencv.wasm')) {
      marks.wasm_fetch_called ??= now()
      result.then(() => (marks.wasm_response ??= now()), () => {})
    }
    return result
  }
  // When the script hands its bytes to the engine, and when compilation ends.
  for (const name of ['instantiate', 'compile']) {
    const original = WebAssembly[name]
    WebAssembly[name] = function (...args) {
      marks[`wasm_${name}_called`] ??= now()
      const result = original.apply(this, args)
      result.then(() => (marks[`wasm_${name}_done`] ??= now()), () => {})
      return result
    }
  }
  const streaming = WebAssembly.instantiateStreaming
  if (streaming)
    WebAssembly.instantiateStreaming = function (...args) {
      marks.wasm_instantiateStreaming_called ??= now()
      const result = streaming.apply(this, args)
      result.then(() => (marks.wasm_instantiateStreaming_done ??= now()), () => {})
      return result
    }
  // Gives up 60 s after start.
  setTimeout(() => {
    marks.timedOut = true
    finish()
  }, 60000)
})()
