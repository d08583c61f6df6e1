// A failed command's output as the page shows it: one line in the toast, in words
// where npm or PowerShell names a well-known cause, and the whole of it in the log.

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

// Lines that never say what failed, though a failing program prints them around what did.
// Its warnings, before or after the failure:
const WARNING_LINE = /^(?:npm )?warn(?:ing)?\b/i
// a stack frame ("    at f (/app/x.js:3:9)", or unindented with its location):
const FRAME_LINE = /^\s+at\s|^at\s.*:\d+(?::\d+)?\)?$/
// a list of files ("- /app/build.js", as under Node's "Require stack:"):
const PATH_ITEM = /^- (?:\/|[A-Za-z]:[\\/]|\.{1,2}\/)/
// a summary that only says that something failed:
const SUMMARIES = [
  /^(?:[x✗]\s+)?build failed in \d[\dhms. ]*$/i,
  /^FAILURE: Build failed with an exception\.$/,
  /^Build failed with \d+ errors?:$/,
  /^error Command failed with exit code \d+\.$/,
  /^info Visit \S+ for documentation about this command\.$/,
  /^ELIFECYCLE\b\s*(?:Command failed(?: with exit code \d+)?\.?)?$/,
  /^Exit status \d+$/,
  /^Node\.js v\d+(?:\.\d+)*$/,
]
// and, after npm's prefix, npm's report that a script failed and where its log went.
const NPM_SUMMARIES = [
  /^code (?:\d+|ELIFECYCLE)$/,
  /^errno -?\d+$/,
  /^(?:path|workspace|location) \S/,
  /^command (?:failed$|\S)/,
  /^Lifecycle script `[^`]+` failed with error:$/,
  /^Error: command failed$/,
  /^(?:in workspace|at location): /,
  /^\S+@\S+ \S+: `.*`$/,
  /^Failed at the \S+ \S+ script\.$/,
  /^This is probably not a problem with npm\./,
  /^A complete log of this run can be found in:/,
  /^\S*[\\/]_logs[\\/]\S+\.log$/,
]
// A heading under which a program says what failed.
const HEADING_LINE = /^(?:error during build:|\* What went wrong:)$/
const NPM_PREFIX = /^npm (?:error|ERR!)(?:\s+|$)/

type LineKind = 'blank' | 'heading' | 'frame' | 'path' | 'noise' | 'npm' | 'text'

function kindOf(raw: string): LineKind {
  const line = raw.trim()
  if (!line) return 'blank'
  if (FRAME_LINE.test(raw) || FRAME_LINE.test(line)) return 'frame'
  if (WARNING_LINE.test(line)) return 'noise'
  if (NPM_PREFIX.test(line)) {
    const rest = line.replace(NPM_PREFIX, '')
    return rest && ![...NPM_SUMMARIES, ...SUMMARIES].some((s) => s.test(rest)) ? 'npm' : 'noise'
  }
  if (SUMMARIES.some((s) => s.test(line))) return 'noise'
  if (PATH_ITEM.test(line)) return 'path'
  return HEADING_LINE.test(line) ? 'heading' : 'text'
}

// A line that names an error ("TypeError: …", "java.io.IOException: …").
const ERROR_NAME = /^[\w$.]*(?:Error|Exception)\b/

/**
 * The line that starts the message of the trace whose first frame is `frame`: in the
 * paragraph above the frames, the last line that names an error, else its first line.
 */
function messageAbove(lines: { text: string; kind: LineKind }[], frame: number): string | undefined {
  let first: string | undefined
  for (let i = frame - 1; i >= 0; i--) {
    const { text, kind } = lines[i]
    if (kind === 'path') continue
    if (kind !== 'text') break
    if (ERROR_NAME.test(text)) return text
    first = text
  }
  return first
}

/**
 * The line of a failed program's output, or of an error's text, that says what failed:
 * npm's own first error line; else the first line under a heading that announces the
 * failure ("error during build:", "* What went wrong:"); else the line that starts the
 * message of the first stack trace; else the last line. Warnings, stack frames, lists of
 * files and bare summaries ("BUILD FAILED in 3s", npm's report that a script failed,
 * "Node.js v20.1.0") are skipped, unless every line is one of them: then the last line.
 */
export function failureLine(output: string): string {
  const lines = output.split(/\r?\n/).map((raw) => ({ text: raw.trim(), kind: kindOf(raw) }))
  const npm = lines.find((l) => l.kind === 'npm')
  if (npm) return npm.text
  const heading = lines.findIndex((l) => l.kind === 'heading')
  const underHeading = heading < 0 ? undefined : lines.slice(heading + 1).find((l) => l.kind === 'text')
  if (underHeading) return underHeading.text
  const frame = lines.findIndex((l) => l.kind === 'frame')
  const message = frame < 0 ? undefined : messageAbove(lines, frame)
  if (message) return message
  const last = (keep: (kind: LineKind) => boolean) => [...lines].reverse().find((l) => keep(l.kind))?.text
  return last((kind) => kind === 'text') ?? last((kind) => kind !== 'blank') ?? ''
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

/** An error's text in one line: a command's summary, else a known cause or the line that says what failed. */
export function oneLineText(error: unknown, text: string): string {
  if (error instanceof CommandFailed) return error.summary
  return knownReason(text) ?? failureLine(text)
}
