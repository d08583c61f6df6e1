import type { ChildProcess } from 'node:child_process'

/**
 * The child's exit code once its output has been read to the end: 'close' follows 'exit'
 * when the last of stdout and stderr is in, unless a program it started still holds the
 * pipes open; then `graceMs` after 'exit' is enough.
 */
export function childExit(child: ChildProcess, graceMs = 2_000): Promise<number | null> {
  return new Promise((resolve) => {
    child.once('exit', (code) => {
      const late = setTimeout(() => resolve(code), graceMs)
      child.once('close', () => {
        clearTimeout(late)
        resolve(code)
      })
    })
  })
}
