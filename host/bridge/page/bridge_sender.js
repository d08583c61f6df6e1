// Page side of the command bridge, second script: the payload encoder and the
// sender (the IPC scheme, falling back to the posted-message road).
// `config` = { origin, ipc, key, keyMember, handler, bridgeGlobal }.
(function (config) {
  'use strict'
  if (location.protocol + '//' + location.host !== config.origin) return
  const bridge = window[config.bridgeGlobal]
  if (!bridge || bridge.sendIpc) return
  const SERIALIZE = bridge.serializeKey
  let ipcBlocked = false

  function bytesOf(v) {
    return v instanceof ArrayBuffer ? new Uint8Array(v) : new Uint8Array(v.buffer, v.byteOffset, v.byteLength)
  }

  function replacer(_key, value) {
    if (value instanceof Map) return Object.fromEntries(value)
    if (value instanceof ArrayBuffer || ArrayBuffer.isView(value)) return Array.from(bytesOf(value))
    if (value !== null && typeof value === 'object' && typeof value[SERIALIZE] === 'function') return value[SERIALIZE]()
    return value
  }

  function encode(payload) {
    if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload))
      return { contentType: 'application/octet-stream', body: bytesOf(payload) }
    if (Array.isArray(payload)) return { contentType: 'application/octet-stream', body: Uint8Array.from(payload) }
    return { contentType: 'application/json', body: JSON.stringify(payload, replacer) }
  }
  bridge.encodePayload = encode

  function postMessageRoad(request) {
    const options = Object.assign({}, request.options, { customProtocolIpcBlocked: true })
    const message = {
      cmd: request.cmd,
      callback: request.callback,
      error: request.error,
      options: options,
      payload: request.payload,
    }
    message[config.keyMember] = config.key
    window.webkit.messageHandlers[config.handler].postMessage(JSON.stringify(message, replacer))
  }

  function readBody(response) {
    const type = (response.headers.get('Content-Type') || '').split(',')[0].split(';')[0].trim().toLowerCase()
    if (type === 'application/json') return response.json()
    if (type === 'text/plain') return response.text()
    return response.arrayBuffer()
  }

  function ipcRoad(request) {
    const encoded = encode(request.payload)
    const headers = new Headers((request.options && request.options.headers) || {})
    headers.set('Content-Type', encoded.contentType)
    headers.set('Tavrin-Callback', String(request.callback))
    headers.set('Tavrin-Error', String(request.error))
    headers.set('Tavrin-Invoke-Key', config.key)
    fetch(config.ipc + '/' + encodeURIComponent(request.cmd), { method: 'POST', body: encoded.body, headers: headers }).then(
      function (response) {
        const id = response.headers.get('Tavrin-Response') === 'ok' ? request.callback : request.error
        readBody(response).then(
          function (data) {
            bridge.runCallback(id, data)
          },
          function (e) {
            bridge.runCallback(request.error, String(e))
          },
        )
      },
      function (e) {
        console.warn('[tavrin] IPC scheme request failed, using the message road from now on', e)
        ipcBlocked = true
        postMessageRoad(request)
      },
    )
  }

  bridge.sendIpc = function (request) {
    if (ipcBlocked) postMessageRoad(request)
    else ipcRoad(request)
  }
})
