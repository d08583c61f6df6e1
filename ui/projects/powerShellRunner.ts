// Every outside program of the project manager runs as one PowerShell command text
// through the host's named program "exec-ps", to completion or streamed by lines.
import { ShellCommand } from '@ui/host/shell'

export interface ShellResult {
  stdout: string
  stderr: string
  code: number
}

export type OutputStream = 'stdout' | 'stderr'
/** A line of program output, or ("lost") why a piece of the output never reached the page. */
export type LineKind = OutputStream | 'lost'
export type LineCallback = (line: string, kind: LineKind) => void

export interface RunOptions {
  cwd?: string
}

const PS_PROGRAM = 'exec-ps'

export function createPsCommand(commandText: string, options?: RunOptions) {
  const args = ['-NoProfile', '-NonInteractive', '-Command', commandText]
  return ShellCommand.create(PS_PROGRAM, args, options?.cwd ? { cwd: options.cwd } : {})
}

export async function execPs(commandText: string, options?: RunOptions): Promise<ShellResult> {
  const out = await createPsCommand(commandText, options).execute()
  return { stdout: out.stdout, stderr: out.stderr, code: out.code ?? 1 }
}

/**
 * Passes every non-blank line of `buffer` to `onLine` (CR LF, lone CR and LF all end
 * a line) and answers the unfinished rest, which the caller keeps for the next text.
 */
export function splitOutputLines(buffer: string, stream: OutputStream, onLine: LineCallback): string {
  const pieces = buffer.replace(/\r\n/g, '\n').replace(/\r/g, '\n').split('\n')
  const rest = pieces.pop() ?? ''
  for (const piece of pieces) if (piece.trim()) onLine(piece, stream)
  return rest
}

// Lines are passed on in slices of at most this many milliseconds, each slice a task
// of its own, so that a burst of output never holds the page for long.
const SLICE_MS = 40

/** Runs `action` in a task of its own, soon; `close` releases what it holds. */
function taskQueue(action: () => void): { post(): void; close(): void } {
  if (typeof MessageChannel !== 'function') return { post: () => void setTimeout(action, 0), close() {} }
  const channel = new MessageChannel()
  channel.port1.onmessage = action
  return { post: () => channel.port2.postMessage(null), close: () => channel.port1.close() }
}

export function execPsWithProgress(commandText: string, onLine: LineCallback, options?: RunOptions): Promise<ShellResult> {
  const command = createPsCommand(commandText, options)
  const all = { stdout: '', stderr: '' }
  const pending = { stdout: '', stderr: '' }
  // Lines not yet passed on, in arrival order; the program's end waits behind them.
  const lines: Array<[string, LineKind]> = []
  let next = 0
  let end: (() => void) | null = null
  let posted = false
  const queue = taskQueue(() => {
    posted = false
    drain()
  })
  const schedule = () => {
    if (posted) return
    posted = true
    queue.post()
  }
  const drain = () => {
    const until = performance.now() + SLICE_MS
    while (next < lines.length) {
      const [line, stream] = lines[next++]
      onLine(line, stream)
      if (next < lines.length && performance.now() >= until) return schedule()
    }
    lines.length = 0
    next = 0
    if (end) {
      queue.close()
      end()
    }
  }
  const keep = (line: string, kind: LineKind) => void lines.push([line, kind])
  const take = (stream: OutputStream) => (text: string) => {
    all[stream] += text
    pending[stream] = splitOutputLines(pending[stream] + text, stream, keep)
    if (lines.length > next) schedule()
  }
  // Unfinished lines end where output stops or goes missing.
  const keepRests = () => {
    for (const stream of ['stdout', 'stderr'] as const) {
      const rest = pending[stream].trim()
      pending[stream] = ''
      if (rest) keep(rest, stream)
    }
  }
  return new Promise<ShellResult>((resolve, reject) => {
    // The first of "error" and "close" settles the promise.
    const finish = (action: () => void) => {
      end ??= action
      schedule()
    }
    command.stdout.on('data', take('stdout'))
    command.stderr.on('data', take('stderr'))
    command.on('error', (message: string) => finish(() => reject(new Error(message))))
    command.on('lost', (reason: string) => {
      keepRests()
      keep(reason, 'lost')
      schedule()
    })
    command.on('close', ({ code }: { code: number | null }) => {
      keepRests()
      finish(() => resolve({ stdout: all.stdout, stderr: all.stderr, code: code ?? 1 }))
    })
    command.spawn().catch((e: unknown) => {
      queue.close()
      reject(e)
    })
  })
}
