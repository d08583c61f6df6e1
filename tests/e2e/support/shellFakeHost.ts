// An in-page stand-in for the host's bridge, for browser suites that need no
// real host: it records every command in sessionStorage (so a reload keeps
// them) and answers from a small table that the test sets through the page.
export const fakeHostScript = `(() => {
  const store = sessionStorage
  const read = (k, d) => JSON.parse(store.getItem(k) ?? JSON.stringify(d))
  const write = (k, v) => store.setItem(k, JSON.stringify(v))
  let fullscreen = false
  const waiting = []
  const control = {
    calls: () => read('fake.calls', []),
    holdVersion: (hold) => write('fake.holdVersion', hold),
    releaseVersion: () => waiting.splice(0).forEach((f) => f()),
    answer: (cmd, value) => write('fake.answer.' + cmd, { value }),
    fail: (cmd, error) => write('fake.answer.' + cmd, { error }),
  }
  const answers = {
    'plugin:app|version': () => read('fake.holdVersion', false)
      ? new Promise((resolve) => waiting.push(() => resolve('0.1.1'))) : '0.1.1',
    'plugin:window|is_fullscreen': () => fullscreen,
    'plugin:window|set_fullscreen': (args) => { fullscreen = args.value; return null },
  }
  const invoke = async (cmd, args = {}, options) => {
    const calls = control.calls()
    calls.push({ cmd, args: args instanceof Uint8Array ? { bytes: new TextDecoder().decode(args) } : args, headers: options?.headers })
    write('fake.calls', calls)
    const scripted = store.getItem('fake.answer.' + cmd)
    if (scripted) {
      const { value, error } = JSON.parse(scripted)
      if (error !== undefined) throw error
      return value ?? null
    }
    return (answers[cmd] ?? (() => null))(args)
  }
  const bridge = {
    invoke,
    transformCallback: () => 0,
    unregisterCallback: () => {},
    metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
    EventChannel: class {},
  }
  Object.defineProperty(window, '__TAVRIN_BRIDGE__', { value: bridge })
  Object.defineProperty(window, '__fakeHost', { value: control })
})()`
