// @vitest-environment jsdom
import { describe, expect, it } from 'vitest'
import { isSubmitKey } from './submitKey'

describe('isSubmitKey', () => {
  document.body.innerHTML = '<form><input id="text"><textarea id="area"></textarea><button id="browse" type="button"><span id="inside">浏览</span></button></form>'
  const at = (id: string, init: KeyboardEventInit & { keyCode?: number }) => {
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })
    if (init.keyCode !== undefined) Object.defineProperty(event, 'keyCode', { value: init.keyCode })
    let seen: boolean | undefined
    document.addEventListener('keydown', (e) => (seen = isSubmitKey(e)), { once: true })
    document.getElementById(id)!.dispatchEvent(event)
    return seen
  }
  it.each([
    ['Enter in a text field', 'text', { key: 'Enter' }, true],
    ['another key', 'text', { key: 'a' }, false],
    ['Enter that ends a composition', 'text', { key: 'Enter', isComposing: true }, false],
    ['Enter an input method keeps (key code 229)', 'text', { key: 'Enter', keyCode: 229 }, false],
    ['a held Enter repeating', 'text', { key: 'Enter', repeat: true }, false],
    ['Enter in a text area', 'area', { key: 'Enter' }, false],
    ['Enter on a button of the form', 'browse', { key: 'Enter' }, false],
    ['Enter on what a button holds', 'inside', { key: 'Enter' }, false],
  ])('%s: %s', (_name, id, init, want) => {
    expect(at(id, init)).toBe(want)
  })
})
