// A failed command's output as the page shows it: one line in the toast, in words
// where npm or PowerShell names a well-known cause, and the whole of it in the log.

const NPM_ERROR_LINE = /^npm (?:error|ERR!)\s+\S/
const NPM_CODE_LINE = /^npm (?:error|ERR!) code (\S+)/m
const NPM_ERRNO_LINE = /^npm (?:error|ERR!) errno ([A-Z][A-Z0-9_]+)\s*$/m

/** npm's error codes a user meets, in words. */
const NPM_REASONS: Record<string, string> = {
  ECONNREFUSED: '无法连接包仓库',
  ENOTFOUND: '找不到包仓库的域名',
  EAI_AGAIN: '无法解析包仓库的域名',
  ETIMEDOUT: '连接包仓库超时',
  ECONNRESET: '与包仓库的连接被断开',
  E404: '包仓库中找不到该包',
  E401: '包仓库要求身份验证',
  E403: '包仓库拒绝访问',
  EINTEGRITY: '下载的包校验失败',
  EACCES: '没有权限访问文件',
  EPERM: '文件操作不被允许',
  ENOSPC: '磁盘空间不足',
}

// The package npm could not find: "404  The requested resource 'P@V' could not be
// found…" (npm 10 and later), "404  'P@V' is not in this registry." (earlier).
const NPM_MISSING_PACKAGE = /^npm (?:error|ERR!) 404\s+(?:The requested resource )?'([^']+)'/m

// A program that is not there, as the PowerShell stand-in, PowerShell and its
// Start-Process say it; Windows PowerShell's Start-Process does not name it.
const MISSING_NAMED = [
  /无法(?:启动|运行) (\S+): No such file or directory/,
  /The term '([^']+)' is not recognized as (?:the |a )?name of a cmdlet/,
  /无法将[“"]([^”"]+)[”"]项识别为 cmdlet/,
  /An error occurred trying to start process '([^']+)'/,
]
const MISSING_UNNAMED = /cannot find the file specified|找不到指定的文件/

// A program's warnings, which a failing program may print before or after what failed.
const WARNING_LINE = /^(?:warning:|WARN|npm warn)/

const nonEmptyLines = (text: string) => text.split(/\r?\n/).map((line) => line.trim()).filter(Boolean)
const npmErrorLine = (lines: string[]) => lines.find((line) => NPM_ERROR_LINE.test(line))

/** npm's first error line ("npm error code E404"), else the text's first non-empty line. */
export function firstErrorLine(text: string): string {
  const lines = nonEmptyLines(text)
  return npmErrorLine(lines) ?? lines[0] ?? ''
}

/**
 * The line of a failed program's output that says what failed: npm's first error
 * line, else the last line that is not a warning (the last line when all are).
 */
export function failureLine(output: string): string {
  const lines = nonEmptyLines(output)
  const notWarnings = lines.filter((line) => !WARNING_LINE.test(line))
  return npmErrorLine(lines) ?? notWarnings.at(-1) ?? lines.at(-1) ?? ''
}

function npmReason(output: string): string | null {
  const code = NPM_CODE_LINE.exec(output)?.[1] ?? NPM_ERRNO_LINE.exec(output)?.[1]
  const reason = code ? NPM_REASONS[code] : undefined
  if (!code || !reason) return null
  const wanted = code === 'E404' ? NPM_MISSING_PACKAGE.exec(output)?.[1] : undefined
  return `${wanted ? `包仓库中找不到 ${wanted}` : reason}（${code}）`
}

function missingProgram(output: string, program?: string): string | null {
  for (const pattern of MISSING_NAMED) {
    const name = pattern.exec(output)?.[1]
    if (name) return `找不到程序 ${name}`
  }
  return program && MISSING_UNNAMED.test(output) ? `找不到程序 ${program}` : null
}

/**
 * A well-known cause of a failure, in words: npm's code with its reason
 * ("无法连接包仓库（ECONNREFUSED）"), or "找不到程序 X" when the program is missing
 * (`program` names it when the output does not). Null when there is none.
 */
export function knownReason(output: string, program?: string): string | null {
  return npmReason(output) ?? missingProgram(output, program)
}

/** A command that failed: `message` is the prefix and its whole output, `summary` one line of it. */
export class CommandFailed extends Error {
  readonly summary: string

  /** `program` is the program the command started, for outputs that do not name it. */
  constructor(prefix: string, output: string, program?: string) {
    super(prefix + output)
    this.name = 'CommandFailed'
    // A known cause speaks for itself; otherwise the step and the line that says what failed.
    this.summary = knownReason(output, program) ?? prefix + failureLine(output)
  }
}

/** An error's text in one line: a command's summary, else a known cause or the first line. */
export function oneLineText(error: unknown, text: string): string {
  if (error instanceof CommandFailed) return error.summary
  return knownReason(text) ?? firstErrorLine(text)
}
