import { describe, expect, it } from 'vitest'
import { errorText } from './errorText'

const cyclic: Record<string, unknown> = { a: 1 }
cyclic.self = cyclic

describe('errorText', () => {
  it.each([
    ['an Error', new Error('boom'), 'boom'],
    ['a host error text', 'Command plugin:x|y not found', 'Command plugin:x|y not found'],
    ["a phone's reply object", { code: 500, msg: '失败' }, '{"code":500,"msg":"失败"}'],
    ['an error-like object', { name: 'AbortError', message: '已取消' }, '已取消'],
    ['a message that is no text', { message: 42 }, '{"message":42}'],
    ['undefined', undefined, 'undefined'],
    ['a bare number (an OpenCV pointer)', 1234, '1234'],
    ['a cycle', cyclic, '[object Object]'],
    ['a BigInt', 10n, '10'],
  ])('%s', (_name, error, want) => {
    expect(errorText(error)).toBe(want)
  })
})
