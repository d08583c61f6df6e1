// A failed command's output as the page shows it: one line in the toast, the
// whole of it in the log.

const NPM_ERROR_LINE = /^npm (?:error|ERR!)\s+\S/

/** npm's first error line ("npm error code E404"), else the output's first non-empty line. */
export function firstErrorLine(output: string): string {
  const lines = output.split(/\r?\n/).map((line) => line.trim()).filter(Boolean)
  return lines.find((line) => NPM_ERROR_LINE.test(line)) ?? lines[0] ?? ''
}

/** A command that failed: `message` is the prefix and its whole output, `summary` the prefix and one line of it. */
export class CommandFailed extends Error {
  readonly summary: string

  constructor(prefix: string, output: string) {
    super(prefix + output)
    this.name = 'CommandFailed'
    this.summary = prefix + firstErrorLine(output)
  }
}

/** An error's text in one line: a command's summary, else its message's first line. */
export function oneLineText(error: unknown, text: string): string {
  if (error instanceof CommandFailed) return error.summary
  return text.split(/\r?\n/).find((line) => line.trim())?.trim() ?? ''
}
