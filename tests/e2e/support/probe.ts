import { spawn, type ChildProcess } from 'node:child_process'
import { writeFileSync, mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { createInterface } from 'node:readline'
import { builtExecutable } from './build'
import { childExit } from './childExit'
import { withSanitizerOptions } from './sanitizer'

export interface ProbeEvent {
  event: string
  [k: string]: unknown
}

// The real host window with a test script in its page (tavrindesk-probe).
export interface Probe {
  process: ChildProcess
  started: number
  next(event: string, timeoutMs?: number): Promise<ProbeEvent>
  /** Its exit code and all it wrote to stderr. */
  exit: Promise<{ code: number | null; stderr: string }>
}

/** `args` go before the script's (e.g. `--page-dir DIR`). */
export function startProbe(pageScript: string, env: NodeJS.ProcessEnv = process.env, args: string[] = []): Probe {
  const dir = mkdtempSync(join(tmpdir(), 'tavrin-probe-'))
  const file = join(dir, 'probe.js')
  writeFileSync(file, `(function () {\n  if (location.protocol !== 'tavrin:') return\n${pageScript}\n})();\n`)
  const started = performance.now()
  const child = spawn(builtExecutable('host/tavrindesk-probe'), [...args, '--script', file], {
    env: { ...withSanitizerOptions(env), XDG_CONFIG_HOME: dir },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  const events: ProbeEvent[] = []
  const waiters: (() => void)[] = []
  createInterface({ input: child.stdout! }).on('line', (line) => {
    events.push(JSON.parse(line))
    waiters.splice(0).forEach((w) => w())
  })
  let stderr = ''
  child.stderr!.on('data', (d) => (stderr += d))
  const exit = childExit(child).then((code) => ({ code, stderr }))
  return {
    process: child,
    started,
    exit,
    async next(event, timeoutMs = 30_000) {
      const deadline = Date.now() + timeoutMs
      for (;;) {
        const i = events.findIndex((e) => e.event === event)
        if (i >= 0) return events.splice(i, 1)[0]
        if (child.exitCode !== null) throw new Error(`probe ended (${child.exitCode}) before "${event}": ${stderr}`)
        if (Date.now() > deadline) throw new Error(`no "${event}" from the probe within ${timeoutMs} ms: ${stderr}`)
        await new Promise<void>((r) => {
          waiters.push(r)
          setTimeout(r, 200)
        })
      }
    },
  }
}
