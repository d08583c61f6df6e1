import { describe, expect, it } from 'vitest'
import { CommandFailed, firstErrorLine, oneLineText } from './commandFailure'

const REFUSED = [
  'npm warn config production Use `--omit=dev` instead.',
  'npm error code ECONNREFUSED',
  'npm error syscall connect',
  'npm error FetchError: request to http://127.0.0.31:48731/@tavrin%2ftavrin_sdk failed',
].join('\r\n')

describe('firstErrorLine', () => {
  it.each([
    ['npm error line after warnings', REFUSED, 'npm error code ECONNREFUSED'],
    ['older npm', 'npm ERR! code E404\nnpm ERR! 404 Not Found', 'npm ERR! code E404'],
    ['no npm line: the first non-empty one', '\n  powershell: not found  \nmore', 'powershell: not found'],
    ['a bare "npm error" is no error line', 'npm error\nnpm error code E500', 'npm error code E500'],
    ['nothing', ' \n ', ''],
  ])('%s', (_, output, line) => {
    expect(firstErrorLine(output)).toBe(line)
  })
})

describe('CommandFailed', () => {
  it('keeps the whole output in its message and one line in its summary', () => {
    const e = new CommandFailed('SDK 安装失败: ', REFUSED)
    expect(e.message).toBe(`SDK 安装失败: ${REFUSED}`)
    expect(e.summary).toBe('SDK 安装失败: npm error code ECONNREFUSED')
    expect(oneLineText(e, e.message)).toBe(e.summary)
  })

  it('turns any other error text into its first line', () => {
    expect(oneLineText(new Error('x'), 'UNIQUE constraint failed\n  at db')).toBe('UNIQUE constraint failed')
  })
})
