// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest'
import { addOpenCvScript, afterFirstPaint, type FrameClock } from './opencvScript'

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
