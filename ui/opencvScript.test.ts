// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest'
import { addOpenCvScript, afterFirstPaint, scriptRan, type FrameClock } from './opencvScript'

function manualClock() {
  const frames: (() => void)[] = []
  const timers: (() => void)[] = []
  const clock: FrameClock = {
    requestAnimationFrame: (callback) => frames.push(callback),
    setTimeout: (callback) => timers.push(callback),
  }
  const frame = () => frames.splice(0).forEach((f) => f())
  return { clock, frame, timeout: () => timers.splice(0).forEach((t) => t()) }
}

describe('afterFirstPaint', () => {
  it('runs once, after the second frame, whatever comes after', () => {
    const { clock, frame, timeout } = manualClock()
    const action = vi.fn()
    afterFirstPaint(action, clock)
    frame()
    expect(action).not.toHaveBeenCalled()
    frame()
    expect(action).toHaveBeenCalledTimes(1)
    timeout()
    frame()
    expect(action).toHaveBeenCalledTimes(1)
  })

  it('runs at the latest time when no frame comes', () => {
    const { clock, frame, timeout } = manualClock()
    const action = vi.fn()
    afterFirstPaint(action, clock)
    timeout()
    expect(action).toHaveBeenCalledTimes(1)
    frame()
    frame()
    expect(action).toHaveBeenCalledTimes(1)
  })
})

describe('addOpenCvScript', () => {
  it('adds one async classic script for /opencv.js to the body', () => {
    document.body.innerHTML = '<div id="app"></div>'
    addOpenCvScript()
    const scripts = [...document.querySelectorAll('script')]
    expect(scripts.map((s) => [s.getAttribute('src'), s.async, s.type, s.parentElement?.tagName])).toEqual([['/opencv.js', true, '', 'BODY']])
  })
})

describe('scriptRan', () => {
  it.each([
    ['has run', (script: HTMLScriptElement) => script.dispatchEvent(new Event('load'))],
    ['failed to load', (script: HTMLScriptElement) => script.dispatchEvent(new Event('error'))],
    ['neither, by the latest time', (_script: HTMLScriptElement, timeout: () => void) => timeout()],
  ])('settles once the script %s', async (_what, happen) => {
    const { clock, timeout } = manualClock()
    const script = document.createElement('script')
    let settled = false
    void scriptRan(script, clock).then(() => (settled = true))
    await Promise.resolve()
    expect(settled).toBe(false)
    happen(script, timeout)
    await Promise.resolve()
    expect(settled).toBe(true)
  })
})
