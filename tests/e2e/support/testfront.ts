import { spawn, type ChildProcess } from 'node:child_process'
import { mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { createInterface } from 'node:readline'
import { builtExecutable } from './build'
import { childExit } from './childExit'
import { failOnSanitizerReport, withSanitizerOptions } from './sanitizer'

// One running loopback test front: its address and key, and its control endpoint.
export interface TestFront {
  url: string
  key: string
  headers: Record<string, string>
  scripts: { init: string[]; core: string; sender: string; services: string[]; front: string }
  /** The folder given as the configuration home (XDG_CONFIG_HOME). */
  configHome: string
  control(path: string, body?: unknown): Promise<unknown>
  /** Ends the front with SIGTERM and answers its exit code; fails on a sanitizer report. */
  stop(): Promise<number | null>
  /** What the front wrote to standard error so far (it also goes on to the test's). */
  stderr(): string
  process: ChildProcess
}

export interface TestFrontOptions {
  /** Variables set for the front and the programs it runs (PATH, HOME, npm settings), over the test's own. */
  env?: NodeJS.ProcessEnv
  /**
   * The folder that holds the front's configuration directory, where the
   * database lives; pass the one of an earlier front to test a restart.
   * Default: a new folder of its own.
   */
  configHome?: string
}

export async function startTestFront(options: TestFrontOptions = {}): Promise<TestFront> {
  const configHome = options.configHome ?? mkdtempSync(join(tmpdir(), 'tavrin-front-'))
  const child = spawn(builtExecutable('host/tavrin-testfront'), [], {
    env: { ...withSanitizerOptions({ ...process.env, ...options.env }), XDG_CONFIG_HOME: configHome },
    stdio: ['ignore', 'pipe', 'pipe'],
  })
  const exited = childExit(child)
  let stderr = ''
  child.stderr!.on('data', (d: Buffer) => {
    stderr += d
    process.stderr.write(d)
  })
  const first = await new Promise<string>((resolve, reject) => {
    const lines = createInterface({ input: child.stdout! })
    lines.once('line', resolve)
    child.once('exit', (code) => reject(new Error(`test front ended early with ${code}`)))
  })
  const { url, key } = JSON.parse(first) as { url: string; key: string }
  const headers = { 'Tavrin-Front-Key': key }
  const control = async (path: string, body?: unknown) => {
    const r = await fetch(`${url}/__control/${path}`, {
      method: body === undefined ? 'GET' : 'POST',
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
    })
    if (!r.ok) throw new Error(`control ${path}: ${r.status} ${await r.text()}`)
    return r.json()
  }
  const scripts = (await (await fetch(`${url}/__scripts`, { headers })).json()) as TestFront['scripts']
  return {
    url,
    key,
    headers,
    scripts,
    configHome,
    control,
    process: child,
    stderr: () => stderr,
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM')
      const code = await exited
      failOnSanitizerReport(`the test front (pid ${child.pid}, exit ${code})`, stderr)
      return code
    },
  }
}
