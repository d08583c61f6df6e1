import { readFileSync } from 'node:fs'
import { JSDOM } from 'jsdom'
import { describe, expect, it } from 'vitest'

// The services' page scripts, each run in a fresh page with a bridge that records.
const dir = new URL('../../host/bridge/page/', import.meta.url)
const script = (name: string) => readFileSync(new URL(`${name}.js`, dir), 'utf8')

type Invoked = [string, unknown?]

// `readyState` as the script sees it (jsdom's own is still "loading" here).
function page(name: string, body = '', readyState: 'loading' | 'complete' = 'complete') {
  const dom = new JSDOM(`<!doctype html><body>${body}</body>`, { runScripts: 'outside-only', url: 'tavrin://localhost/' })
  Object.defineProperty(dom.window.document, 'readyState', { value: readyState, configurable: true })
  const invoked: Invoked[] = []
  const bridge = {
    plugins: {} as Record<string, unknown>,
    invoke: (cmd: string, args?: unknown) => {
      invoked.push(args === undefined ? [cmd] : [cmd, args])
      return Promise.resolve(true)
    },
  }
  ;(dom.window.eval(`(${script(name)})`) as (b: unknown) => void)(bridge)
  return { dom, win: dom.window, doc: dom.window.document, bridge, invoked }
}

describe('every service script', () => {
  it.each(['path_table', 'event_listeners', 'devtools_hotkey', 'external_links', 'opener_clicks', 'alert_confirm', 'drag_region'])(
    '%s does nothing without a bridge',
    (name) => {
      const dom = new JSDOM('<!doctype html><body></body>', { runScripts: 'outside-only' })
      expect(() => (dom.window.eval(`(${script(name)})`) as (b: unknown) => void)(undefined)).not.toThrow()
    },
  )
})

describe('tables', () => {
  it('path: the separators of this system', () => {
    expect(page('path_table').bridge.plugins.path).toEqual({ sep: '/', delimiter: ':' })
  })

  it('event: listener ids per event, removed one by one', () => {
    const events = page('event_listeners').bridge.plugins.event as {
      registerListener(e: string, id: number): void
      unregisterListener(e: string, id: number): void
      listeners: Record<string, number[]>
    }
    events.registerListener('a', 1)
    events.registerListener('a', 2)
    events.registerListener('b', 3)
    events.unregisterListener('a', 1)
    events.unregisterListener('c', 9)
    expect(events.listeners).toEqual({ a: [2], b: [3], c: [] })
  })
})

describe('keys and clicks', () => {
  it('devtools: Ctrl+Shift+I only', () => {
    const p = page('devtools_hotkey')
    const key = (init: KeyboardEventInit) => p.doc.dispatchEvent(new p.win.KeyboardEvent('keydown', init))
    key({ code: 'KeyI', ctrlKey: true })
    key({ code: 'KeyJ', ctrlKey: true, shiftKey: true })
    key({ code: 'KeyI', ctrlKey: true, shiftKey: true })
    expect(p.invoked).toEqual([['plugin:webview|internal_toggle_devtools']])
  })

  it.each([
    ['a new-window web link', '<a target="_blank" href="https://a.test/x"><span id="t">x</span></a>', [['plugin:shell|open', { path: 'https://a.test/x' }]]],
    ['a mail link', '<a id="t" target="_blank" href="mailto:a@b.test">m</a>', [['plugin:shell|open', { path: 'mailto:a@b.test' }]]],
    ['a link in the same window', '<a id="t" href="https://a.test/">x</a>', []],
    ['a relative link', '<a id="t" target="_blank" href="/page">x</a>', []],
    ['a script link', '<a id="t" target="_blank" href="javascript:void 0">x</a>', []],
    ['no link', '<span id="t">x</span>', []],
  ])('external links: %s', (_what, body, want) => {
    const p = page('external_links', body)
    p.doc.getElementById('t')!.dispatchEvent(new p.win.MouseEvent('click', { bubbles: true, cancelable: true }))
    expect(p.invoked).toEqual(want)
  })

  it('external links wait for the body while the page loads', () => {
    const p = page('external_links', '<a id="t" target="_blank" href="tel:123">x</a>', 'loading')
    p.doc.getElementById('t')!.dispatchEvent(new p.win.MouseEvent('click', { bubbles: true }))
    expect(p.invoked).toEqual([])
    p.doc.dispatchEvent(new p.win.Event('DOMContentLoaded'))
    p.doc.getElementById('t')!.dispatchEvent(new p.win.MouseEvent('click', { bubbles: true }))
    expect(p.invoked).toEqual([['plugin:shell|open', { path: 'tel:123' }]])
  })

  it.each([
    ['a new-window link', '<a id="t" target="_blank" href="https://a.test/">x</a>', {}, true],
    ['Ctrl-click', '<a id="t" href="http://a.test/">x</a>', { ctrlKey: true }, true],
    ['Shift-click', '<a id="t" href="mailto:x@a.test">x</a>', { shiftKey: true }, true],
    ['a plain click', '<a id="t" href="https://a.test/">x</a>', {}, false],
    ['Alt-click', '<a id="t" target="_blank" href="https://a.test/">x</a>', { altKey: true }, false],
    ['the middle button', '<a id="t" target="_blank" href="https://a.test/">x</a>', { button: 1 }, false],
    ['another scheme', '<a id="t" target="_blank" href="ftp://a.test/">x</a>', {}, false],
  ])('opener: %s', (_what, body, init, opens) => {
    const p = page('opener_clicks', body)
    const link = p.doc.getElementById('t') as HTMLAnchorElement
    const click = new p.win.MouseEvent('click', { bubbles: true, cancelable: true, composed: true, ...init })
    link.dispatchEvent(click)
    expect(p.invoked).toEqual(opens ? [['plugin:opener|open_url', { url: link.href }]] : [])
    expect(click.defaultPrevented).toBe(opens)
  })

  it('opener leaves clicks that the page handled', () => {
    const p = page('opener_clicks', '<a id="t" target="_blank" href="https://a.test/">x</a>')
    p.doc.getElementById('t')!.addEventListener('click', (e: Event) => e.preventDefault())
    p.doc.getElementById('t')!.dispatchEvent(new p.win.MouseEvent('click', { bubbles: true, cancelable: true }))
    expect(p.invoked).toEqual([])
  })

  it.each([
    ['one press', '', { detail: 1 }, [['plugin:window|start_dragging']]],
    ['a double press', '', { detail: 2 }, [['plugin:window|internal_toggle_maximize']]],
    ['the value "false"', 'false', { detail: 1 }, []],
    ['the right button', '', { detail: 1, button: 2 }, []],
    ['a triple press', '', { detail: 3 }, []],
  ])('drag region: %s', (_what, value, init, want) => {
    const p = page('drag_region', `<div id="t" data-tavrin-drag-region="${value}"><i id="child">x</i></div>`)
    p.doc.getElementById('t')!.dispatchEvent(new p.win.MouseEvent('mousedown', { bubbles: true, ...init }))
    p.doc.getElementById('child')!.dispatchEvent(new p.win.MouseEvent('mousedown', { bubbles: true, detail: 1 }))
    expect(p.invoked).toEqual(want)
  })
})

describe('alert and confirm', () => {
  it('alert sends the text as a message; confirm answers the choice', async () => {
    const p = page('alert_confirm')
    const win = p.win as unknown as { alert(m: unknown): void; confirm(m: unknown): Promise<boolean> }
    expect(win.alert(42)).toBeUndefined()
    await expect(win.confirm('确定要退出程序吗？')).resolves.toBe(true)
    expect(p.invoked).toEqual([
      ['plugin:dialog|message', { message: '42' }],
      ['plugin:dialog|confirm', { message: '确定要退出程序吗？' }],
    ])
  })
})
