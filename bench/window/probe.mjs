// The real window for the benches: the probe host (the product's host with a
// script in its page) under the display, its events on standard output, and the
// CPU time of its processes read from /proc.
import { spawn } from 'node:child_process'
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { createInterface } from 'node:readline'

/**
 * Starts `probe` with `pageScript` in its page; `next(event)` waits for the next event of that name.
 * `args` go before the script's (e.g. `--page-dir DIR`); `configHome` is the host's
 * XDG_CONFIG_HOME (default the folder made for the script, removed by `stop()`).
 */
export function startProbe(probe, pageScript, { env = process.env, args = [], configHome } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'tavrin-bench-probe-'))
  const file = join(dir, 'page.js')
  writeFileSync(file, `(function () {\n  if (location.protocol !== 'tavrin:') return\n${pageScript}\n})();\n`)
  const started = performance.now()
  const child = spawn(probe, [...args, '--script', file], {
    env: { ...env, XDG_CONFIG_HOME: configHome ?? dir },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  const events = []
  let wake = () => {}
  let stderr = ''
  child.stderr.on('data', (d) => (stderr = (stderr + d).slice(-4000)))
  createInterface({ input: child.stdout }).on('line', (line) => {
    let event
    try {
      event = JSON.parse(line)
    } catch {
      return
    }
    event.at = performance.now() - started
    events.push(event)
    wake()
  })
  // 'close' comes after the last line of its output has been read.
  let closed = false
  const exited = new Promise((resolve, reject) => {
    child.once('error', (e) => {
      closed = true
      reject(new Error(`the probe ${probe} did not start: ${e.message}`))
    })
    child.once('close', (code, signal) => {
      closed = true
      wake()
      resolve({ code, signal })
    })
  })
  return {
    child,
    started,
    exited,
    stderr: () => stderr,
    async next(name, timeoutMs = 60_000) {
      const deadline = performance.now() + timeoutMs
      for (;;) {
        const i = events.findIndex((e) => e.event === name)
        if (i >= 0) return events.splice(i, 1)[0]
        if (closed) throw new Error(`the probe ended before "${name}": ${stderr}`)
        if (performance.now() > deadline) throw new Error(`no "${name}" from the probe within ${timeoutMs} ms: ${stderr}`)
        await new Promise((r) => {
          wake = r
          setTimeout(r, 100)
        })
      }
    },
    /** The next report whose data has `key`. */
    async report(key, timeoutMs) {
      for (;;) {
        const e = await this.next('report', timeoutMs)
        if (e.data && e.data.error) throw new Error(`the page failed: ${e.data.error}`)
        if (e.data && key in e.data) return { ...e.data, at: e.at }
        events.push(e) // someone else's; keep it
        await new Promise((r) => setTimeout(r, 20))
      }
    },
    /** Ends the window (SIGTERM, SIGKILL after 10 s) unless it has ended; safe to call twice. */
    async stop() {
      if (!closed && child.exitCode === null && child.signalCode === null) child.kill('SIGTERM')
      const timer = setTimeout(() => {
        if (child.exitCode !== null || child.signalCode !== null)
          return console.error(`the probe ${probe}: ended, but 10 s later its output is still open (held by a process it started)`)
        console.error(`the probe ${probe}: still running 10 s after SIGTERM; killing it`)
        child.kill('SIGKILL')
      }, 10_000)
      const result = await exited
      clearTimeout(timer)
      rmSync(dir, { recursive: true, force: true })
      return result
    },
  }
}

function stat(pid) {
  const text = readFileSync(`/proc/${pid}/stat`, 'utf8')
  const close = text.lastIndexOf(')')
  const comm = text.slice(text.indexOf('(') + 1, close)
  const fields = text.slice(close + 2).split(' ')
  // fields[0] is field 3 (state): ppid is field 4, utime 14, stime 15
  return { pid, comm, ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) }
}

/** The processes below `root`, with their command names. */
export function descendants(root) {
  const all = []
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      all.push(stat(Number(name)))
    } catch {
      // gone meanwhile
    }
  }
  const out = []
  const walk = (pid) => {
    for (const p of all) if (p.ppid === pid) out.push(p), walk(p.pid)
  }
  walk(root)
  return out
}

/** The web process of the probe's window (WebKit names it WebKitWebProcess; the kernel keeps 15 characters). */
export function webProcess(root) {
  const found = descendants(root).filter((p) => p.comm.startsWith('WebKitWebProces'))
  if (found.length !== 1) throw new Error(`expected one web process under ${root}, found ${found.length}`)
  return found[0].pid
}

const CLOCK_TICKS = 100 // sysconf(_SC_CLK_TCK) on Linux

/** CPU time of `pid` so far, in milliseconds. */
export const cpuMs = (pid) => (stat(pid).ticks * 1000) / CLOCK_TICKS
