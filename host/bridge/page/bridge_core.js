// Page side of the command bridge, first script: marker, bridge object, callback
// registry, invoke with its waiting queue, and the event channel.
// `config` = { origin, windowLabel, webviewLabel, bridgeGlobal, markerGlobal }.
(function (config) {
  'use strict'
  if (location.protocol + '//' + location.host !== config.origin) return
  if (window[config.bridgeGlobal]) return

  const SERIALIZE = '__TAVRIN_TO_IPC__'
  const callbacks = new Map()
  const waiting = []
  let flushTimer = null

  const bridge = {
    plugins: {},
    metadata: {
      currentWindow: { label: config.windowLabel },
      currentWebview: { label: config.webviewLabel },
    },
    // The method an argument object carries to choose its own wire form.
    serializeKey: SERIALIZE,
    // Installed by the sender script.
    sendIpc: null,
  }

  function randomId() {
    return crypto.getRandomValues(new Uint32Array(1))[0]
  }

  bridge.transformCallback = function (fn, once) {
    let id = randomId()
    while (callbacks.has(id)) id = randomId()
    callbacks.set(id, function (data) {
      if (once) callbacks.delete(id)
      return fn && fn(data)
    })
    return id
  }

  bridge.unregisterCallback = function (id) {
    callbacks.delete(id)
  }

  bridge.runCallback = function (id, data) {
    const cb = callbacks.get(id)
    if (cb) cb(data)
    else console.warn('[tavrin] no callback registered under id ' + id)
  }

  // Many callbacks in one evaluation: `text` is the JSON of a list of
  // [id, index, message] (a channel message) or [id, data], run in order,
  // each on its own. One parse costs far less than a statement per call.
  bridge.runBatch = function (text) {
    const calls = JSON.parse(text)
    for (let i = 0; i < calls.length; i++) {
      const c = calls[i]
      try {
        if (c.length === 3) bridge.runCallback(c[0], { message: c[2], index: c[1] })
        else bridge.runCallback(c[0], c[1])
      } catch (e) {
        console.error(e)
      }
    }
  }

  function flush() {
    if (!bridge.sendIpc) return
    clearInterval(flushTimer)
    flushTimer = null
    while (waiting.length) bridge.sendIpc(waiting.shift())
  }

  bridge.invoke = function (cmd, args, options) {
    if (args === undefined) args = {}
    return new Promise(function (resolve, reject) {
      const callback = bridge.transformCallback(function (r) {
        resolve(r)
        bridge.unregisterCallback(error)
      }, true)
      const error = bridge.transformCallback(function (e) {
        reject(e)
        bridge.unregisterCallback(callback)
      }, true)
      const request = { cmd: cmd, callback: callback, error: error, payload: args, options: options }
      if (bridge.sendIpc && waiting.length === 0) {
        bridge.sendIpc(request)
        return
      }
      waiting.push(request)
      if (flushTimer === null) flushTimer = setInterval(flush, 50)
    })
  }

  // Messages a host service streams to the page, handed to `onmessage` in
  // index order, each once; unregistered after the end marker. A message that
  // the host could not bring ({lost, index}: its fetch failed) goes to
  // `onlost(index, reason)` in its turn (to the console without one); neither
  // it nor a handler that throws holds up the ones buffered behind it.
  class EventChannel {
    constructor(onmessage, onlost) {
      this.onmessage = onmessage || function () {}
      this.onlost = onlost || null
      this.nextIndex = 0
      this.pending = new Map()
      this.endIndex = null
      this.id = bridge.transformCallback((m) => this.receive(m), false)
    }
    receive(m) {
      if (m && m.end === true) {
        this.endIndex = m.index
      } else if (m.index === this.nextIndex) {
        this.take(m)
        while (this.pending.has(this.nextIndex)) {
          const next = this.pending.get(this.nextIndex)
          this.pending.delete(this.nextIndex)
          this.take(next)
        }
      } else if (m.index > this.nextIndex) {
        this.pending.set(m.index, m)
      }
      if (this.endIndex !== null && this.nextIndex >= this.endIndex) bridge.unregisterCallback(this.id)
    }
    take(m) {
      this.nextIndex++
      try {
        if (!('lost' in m)) this.onmessage(m.message)
        else if (this.onlost) this.onlost(m.index, m.lost)
        else console.error('[tavrin] channel ' + this.id + ' lost message ' + m.index + ': ' + m.lost)
      } catch (e) {
        console.error(e)
      }
    }
    [SERIALIZE]() {
      return '__CHANNEL__:' + this.id
    }
    toJSON() {
      return this[SERIALIZE]()
    }
  }
  bridge.EventChannel = EventChannel

  Object.defineProperty(window, config.markerGlobal, { value: true })
  Object.defineProperty(window, config.bridgeGlobal, { value: bridge })
})
