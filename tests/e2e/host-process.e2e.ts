import { chmodSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, describe, expect, it } from 'vitest'
import { startTestFront, type TestFront } from './support/testfront'

// The host process itself, through the loopback front without a page: what it
// leaves behind when it is killed, and what a broken page's posts do to it.

let front: TestFront | undefined
const folders: string[] = []

afterEach(async () => {
  if (front && front.process.exitCode === null && front.process.signalCode === null) await front.stop()
  front = undefined
  for (const f of folders.splice(0)) rmSync(f, { recursive: true, force: true })
})

// An npm whose build never ends and never reads or writes: only a signal ends it.
function sleepingNpm(): string {
  const dir = mkdtempSync(join(tmpdir(), 'tavrin-sleeping-npm-'))
  folders.push(dir)
  writeFileSync(join(dir, 'npm'), '#!/bin/sh\nexec sleep 600\n')
  chmodSync(join(dir, 'npm'), 0o755)
  return dir
}

async function ipc(f: TestFront, cmd: string, payload: unknown): Promise<{ kind: string | null; body: unknown }> {
  const r = await fetch(`${f.url}/__ipc/${encodeURIComponent(cmd)}`, {
    method: 'POST',
    headers: {
      ...f.headers,
      'Content-Type': 'application/json',
      'Tavrin-Invoke-Key': f.key,
      Origin: f.url,
      'Tavrin-Callback': '1',
      'Tavrin-Error': '2',
    },
    body: JSON.stringify(payload),
  })
  return { kind: r.headers.get('Tavrin-Response'), body: await r.json() }
}

// A process that has ended, reaped or not (a zombie is no longer running).
function running(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8')
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z'
  } catch {
    return false
  }
}

async function until(check: () => boolean, what: string, timeoutMs = 30_000): Promise<void> {
  const deadline = Date.now() + timeoutMs
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`${what} within ${timeoutMs} ms`)
    await new Promise((r) => setTimeout(r, 100))
  }
}

describe('the host process', () => {
  it('takes its spawned programs with it when it is killed with SIGKILL', async () => {
    front = await startTestFront({ env: { PATH: `${sleepingNpm()}:${process.env.PATH}` } })
    const pids: number[] = []
    for (let k = 0; k < 3; k++) {
      const answer = await ipc(front, 'plugin:shell|spawn', {
        program: 'exec-ps',
        args: ['-NoProfile', '-NonInteractive', '-Command', 'npm run build'],
        options: {},
        onEvent: `__CHANNEL__:${100 + k}`,
      })
      expect(answer.kind).toBe('ok')
      pids.push(answer.body as number)
    }
    // The stand-in has become npm, and npm the sleep.
    await until(() => pids.every((pid) => running(pid) && readFileSync(`/proc/${pid}/cmdline`, 'utf8').startsWith('sleep')), 'no sleeping build')
    front.process.kill('SIGKILL')
    await until(() => pids.every((pid) => !running(pid)), 'a spawned program outlived the host')
  })

  it('answers a posted message whose cmd is not text with an error and keeps serving', async () => {
    front = await startTestFront()
    for (const cmd of [1, null, [], {}, true]) {
      const r = await fetch(`${front.url}/__message`, {
        method: 'POST',
        headers: { ...front.headers, 'Content-Type': 'text/plain' },
        body: JSON.stringify({ cmd, callback: 1, error: 2, payload: {}, __tavrinInvokeKey: front.key }),
      })
      expect([r.status, await r.text()], JSON.stringify(cmd)).toEqual([400, "the message's cmd must be a string"])
    }
    expect(await ipc(front, 'greet', { name: 'after' })).toMatchObject({ kind: 'ok' })
    expect(front.process.exitCode).toBeNull()
  })
})
