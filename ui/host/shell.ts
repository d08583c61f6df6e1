import { createChannel, hostBridge, invoke } from './bridge'
import { Emitter } from './emitter'

export interface SpawnOptions {
  /** Working directory; absent: the host's own. */
  cwd?: string
  /** Variables added to the environment; null: an empty environment. */
  env?: Record<string, string> | null
  /** "raw" for bytes, else a character-set label to decode output with; absent: UTF-8. */
  encoding?: string
  sidecar?: boolean
}

/** Program output: text, or byte values with the "raw" encoding. */
export type IOPayload = string | number[]

export interface ChildProcess<O extends IOPayload = string> {
  code: number | null
  signal: number | null
  stdout: O
  stderr: O
}

export interface TerminatedPayload {
  code: number | null
  signal: number | null
}

/** One message of a spawned program's channel. */
export type CommandEvent<O extends IOPayload = string> =
  | { event: 'Stdout'; payload: O }
  | { event: 'Stderr'; payload: O }
  | { event: 'Terminated'; payload: TerminatedPayload }
  | { event: 'Error'; payload: string }

/** One output stream of a spawned program: a "data" event per line (per read with "raw"). */
export class OutputEvents<O extends IOPayload = string> extends Emitter<{ data: [O] }> {}

/** A running program started by `ShellCommand.spawn`. */
export class ShellChild {
  constructor(readonly pid: number) {}

  /** Writes to the program's standard input (text as UTF-8). */
  write(data: string | number[] | Uint8Array): Promise<void> {
    return invoke('plugin:shell|stdin_write', { pid: this.pid, buffer: data instanceof Uint8Array ? [...data] : data })
  }

  /** Ends the program at once; its "close" event still follows, with code 1. */
  kill(): Promise<void> {
    return invoke('plugin:shell|kill', { cmd: 'killChild', pid: this.pid })
  }
}

/**
 * A program of the host's shell scope ("exec-ps"), with its arguments and options.
 * Events: "close" at its end; "error" when the host reports a fault of the run;
 * "lost" (the reason) when a message of its output could not be brought to the
 * page: that piece of output is missing and the program runs on.
 */
export class ShellCommand<O extends IOPayload = string> extends Emitter<{
  close: [TerminatedPayload]
  error: [string]
  lost: [string]
}> {
  readonly stdout = new OutputEvents<O>()
  readonly stderr = new OutputEvents<O>()

  private constructor(
    readonly program: string,
    readonly args: string | string[],
    readonly options: SpawnOptions,
  ) {
    super()
  }

  static create<O extends IOPayload = string>(program: string, args: string | string[] = [], options: SpawnOptions = {}): ShellCommand<O> {
    return new ShellCommand<O>(program, args, options)
  }

  /** Runs the program to its end and answers its exit and whole output. */
  execute(): Promise<ChildProcess<O>> {
    return invoke<ChildProcess<O>>('plugin:shell|execute', { program: this.program, args: this.args, options: this.options })
  }

  /** Starts the program; its output arrives as "data" events of `stdout` and `stderr`, then "close". */
  async spawn(): Promise<ShellChild> {
    const onEvent = createChannel<CommandEvent<O>>(
      (message) => this.deliver(message),
      (_index, reason) => this.emit('lost', reason),
    )
    try {
      const pid = await invoke<number>('plugin:shell|spawn', {
        program: this.program,
        args: this.args,
        options: this.options,
        onEvent,
      })
      return new ShellChild(pid)
    } catch (e) {
      // Nothing will ever come through the channel of a program that did not start.
      hostBridge().unregisterCallback(onEvent.id)
      throw e
    }
  }

  private deliver(message: CommandEvent<O>): void {
    switch (message.event) {
      case 'Stdout':
        return this.stdout.emit('data', message.payload)
      case 'Stderr':
        return this.stderr.emit('data', message.payload)
      case 'Terminated':
        return this.emit('close', message.payload)
      case 'Error':
        return this.emit('error', message.payload)
      default:
        console.warn('[ShellCommand] unknown channel message:', message)
    }
  }
}

/** Opens a link or file with the system's default program (or the program named by `openWith`). */
export function open(path: string, openWith?: string): Promise<void> {
  return invoke('plugin:shell|open', openWith === undefined ? { path } : { path, with: openWith })
}
