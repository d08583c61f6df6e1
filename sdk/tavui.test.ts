// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest'

describe('tavui on load', () => {
  afterEach(() => {
    vi.restoreAllMocks()
    vi.resetModules()
    document.body.innerHTML = ''
  })

  it.each([
    ['the tool page (an element "app"): one error line, the page untouched', '<div id="app"><p>工具</p></div>', 1],
    ['a script page: silent', '<div id="main"></div>', 0],
  ])('%s', async (_n, body, lines) => {
    document.body.innerHTML = body
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await import('./tavui.ts')
    expect(error).toHaveBeenCalledTimes(lines)
    expect(document.body.innerHTML).toBe(body)
  })
})
