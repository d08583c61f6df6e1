import { describe, expect, it } from 'vitest'
import { outlineSpan, revealScrollTop } from './outlineView'

describe('outlineSpan', () => {
  it.each([
    ['scaled to the displayed picture below its offset', [20, 500, 180, 600], 640, 320, 1, { top: 251, bottom: 301 }],
    ['bounds given bottom first', [0, 600, 10, 500], 640, 640, 0, { top: 500, bottom: 600 }],
    ['no bounds', undefined, 640, 320, 0, null],
    ['bounds that are not four numbers', [1, 2, 3], 640, 320, 0, null],
    ['no screen size yet', [0, 0, 10, 10], 0, 320, 0, null],
    ['a picture not shown', [0, 0, 10, 10], 640, 0, 0, null],
  ])('%s', (_, bounds, screenHeight, displayed, offset, span) => {
    expect(outlineSpan(bounds, screenHeight, displayed, offset)).toEqual(span)
  })
})

describe('revealScrollTop', () => {
  // A view 300 px high; the margin is 4 px.
  it.each([
    ['already in view: no move', { top: 100, bottom: 200 }, 50, 50],
    ['below the view: scrolls just far enough', { top: 400, bottom: 450 }, 0, 154],
    ['above the view: its top at the view top', { top: 20, bottom: 60 }, 200, 16],
    ['taller than the view: its top at the view top', { top: 100, bottom: 900 }, 0, 96],
    ['at the very top: never below zero', { top: 0, bottom: 10 }, 120, 0],
  ])('%s', (_, span, scrollTop, expected) => {
    expect(revealScrollTop(span, scrollTop, 300)).toBe(expected)
  })
})
