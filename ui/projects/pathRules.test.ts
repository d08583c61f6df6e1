import { describe, expect, it } from 'vitest'
import { isAbsolutePath } from './pathRules'

describe('isAbsolutePath', () => {
  it.each([
    ['/home/me/projects', false, true],
    ['/', false, true],
    ['ne/projects', false, false],
    ['projects', false, false],
    ['./projects', false, false],
    ['../projects', false, false],
    ['~/projects', false, false],
    [' /home/me', false, false],
    ['', false, false],
    // Off Windows a drive letter is a folder name under the working folder.
    ['C:\\work', false, false],
    ['C:\\work', true, true],
    ['c:/work', true, true],
    ['D:\\', true, true],
    ['\\\\server\\share\\projects', true, true],
    ['//server/share', true, true],
    ['C:work', true, false],
    ['\\work', true, false],
    ['/work', true, false],
    ['\\\\server', true, false],
    ['work\\projects', true, false],
    ['1:\\work', true, false],
  ])('%j on %s: %s', (path, windows, absolute) => {
    expect(isAbsolutePath(path, windows)).toBe(absolute)
  })
})
