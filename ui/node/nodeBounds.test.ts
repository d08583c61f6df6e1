import { describe, expect, it } from 'vitest'
import { validBounds } from './nodeBounds.ts'

describe('validBounds', () => {
  it.each([
    [[0, 0, 10, 20], true],
    [[-5, 0.5, 10, 20], true],
    [[0, 0, 10], false],
    [[0, 0, 10, 20, 30], false],
    [['0', 0, 10, 20], false],
    [[0, NaN, 10, 20], false],
    [[0, 0, Infinity, 20], false],
    [[0, null, 10, 20], false],
    [null, false],
    [undefined, false],
    ['[0,0,10,20]', false],
    [{ 0: 0, 1: 0, 2: 1, 3: 1, length: 4 }, false],
  ])('%j → %s', (value, ok) => {
    expect(validBounds(value) !== undefined).toBe(ok)
  })
})
