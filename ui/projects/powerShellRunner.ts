// Every outside program of the project manager runs as one PowerShell command text
// through the host's named program "exec-ps", to completion or streamed by lines.
import { ShellCommand } from '@ui/host/shell'

export interface ShellResult {
  stdout: string
  stderr: string
  code: number
}

export type OutputStream = 'stdout' | 'stderr'
export type LineCallback = (line: string, stream: OutputStream) => void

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

export function execPsWithProgress(commandText: string, onLine: LineCallback, options?: RunOptions): Promise<ShellResult> {
  const command = createPsCommand(commandText, options)
  const all = { stdout: '', stderr: '' }
  const pending = { stdout: '', stderr: '' }
  const take = (stream: OutputStream) => (text: string) => {
    all[stream] += text
    pending[stream] = splitOutputLines(pending[stream] + text, stream, onLine)
  }
  return new Promise<ShellResult>((resolve, reject) => {
    command.stdout.on('data', take('stdout'))
    command.stderr.on('data', take('stderr'))
    command.on('error', (message: string) => reject(new Error(message)))
    command.on('close', ({ code }: { code: number | null }) => {
      for (const stream of ['stdout', 'stderr'] as const) {
        const rest = pending[stream].trim()
        if (rest) onLine(rest, stream)
      }
      resolve({ stdout: all.stdout, stderr: all.stderr, code: code ?? 1 })
    })
    command.spawn().catch(reject)
  })
}
