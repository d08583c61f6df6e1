// A child process whose output is read line by line for the benchmark drivers: its
// last lines are kept for error messages and its end is recorded as it happens, so a
// wait or a stop started after the process ended still settles, and a wait that fails
// says what it waited for, how long, how the process ended and what it printed.
import { spawn } from 'node:child_process'
import { performance } from 'node:perf_hooks'
import { createInterface } from 'node:readline'

const KEEP_LINES = 20
// After SIGTERM, how long the process has before SIGKILL.
const STOP_GRACE_MS = 10_000

/** `{code, signal}` or `{error}` in words. */
export function endText(end) {
  if (end.error) return `it did not start: ${end.error.message}`
  return end.signal ? `it was ended by ${end.signal}` : `it exited with code ${end.code}`
}

/**
 * Spawns `command` and feeds each line of its standard output and error to `onLine`.
 * `options` are spawn's; streams not piped are not read.
 */
export function startWatched(command, args, options, onLine = () => {}) {
  const t0 = performance.now()
  const child = spawn(command, args, options)
  const last = []
  const waiters = new Set()
  let end
  let endedAt = 0
  const settle = () => {
    for (const w of waiters) w()
  }
  const exited = new Promise((resolve) => {
    const finish = (e) => {
      if (!end) {
        end = e
        endedAt = performance.now() - t0
      }
      settle()
      resolve(end)
    }
    child.once('error', (error) => finish({ error }))
    child.once('exit', (code, signal) => finish({ code, signal }))
  })
  // 'close' comes once its output has been read to the end.
  const drained = new Promise((resolve) => child.once('close', resolve))
  for (const stream of [child.stdout, child.stderr]) {
    if (!stream) continue
    createInterface({ input: stream }).on('line', (line) => {
      last.push(line)
      if (last.length > KEEP_LINES) last.shift()
      onLine(line, performance.now() - t0)
      settle()
    })
  }

  const lastLines = () => (last.length ? `its last lines:\n${last.map((l) => `    ${l}`).join('\n')}` : 'it printed nothing')

  return {
    child,
    /**
     * Waits until `done()` holds, checked after each line. On a time-out or an earlier
     * end it rejects naming `what()` (what is still missing), the time, how the process
     * ended and its last lines; a process that outlived the wait is left running.
     */
    async until(what, done, timeoutMs) {
      let check
      let timer
      const outcome = await new Promise((resolve) => {
        check = () => {
          if (done()) resolve('done')
          else if (end) resolve('ended')
        }
        waiters.add(check)
        timer = setTimeout(() => resolve('late'), timeoutMs)
        check()
      })
      clearTimeout(timer)
      waiters.delete(check)
      if (outcome === 'done') return
      if (outcome === 'late') throw new Error(`${command}: waited ${timeoutMs} ms for ${what()}; it was still running; ${lastLines()}`)
      // Lines it printed before it ended may still be on their way.
      await Promise.race([drained, new Promise((r) => setTimeout(r, 1000))])
      if (done()) return
      throw new Error(`${command}: it ended after ${endedAt.toFixed(0)} ms, before ${what()}: ${endText(end)}; ${lastLines()}`)
    },
    /** Ends it (SIGTERM, SIGKILL after 10 s, said on stderr) unless it has ended; answers how it ended. */
    async stop() {
      if (end) return end
      child.kill('SIGTERM')
      const timer = setTimeout(() => {
        console.error(`${command}: still running ${STOP_GRACE_MS} ms after SIGTERM; killing it`)
        child.kill('SIGKILL')
      }, STOP_GRACE_MS)
      try {
        return await exited
      } finally {
        clearTimeout(timer)
      }
    },
  }
}
