// PowerShell command texts. Every value is a single-quoted literal; PowerShell ends
// such a literal at any of its single quotes (' and U+2018..U+201B), so each is doubled.

const SINGLE_QUOTES = /['\u2018-\u201B]/g

function doubleQuotes(value: string): string {
  return value.replace(SINGLE_QUOTES, (q) => q + q)
}

/** The value as one PowerShell single-quoted literal. */
export function quoteCliArg(value: string): string {
  return `'${doubleQuotes(value)}'`
}

const registryOption = (registry: string) => quoteCliArg(`--registry=${registry}`)

export const npmCommands = {
  viewVersion: (pkg: string, registry: string) => `npm view ${quoteCliArg(pkg)} version ${registryOption(registry)}`,
  viewVersions: (pkg: string, registry: string) =>
    `npm view ${quoteCliArg(pkg)} versions --json ${registryOption(registry)}`,
  installVersion: (pkg: string, version: string, registry: string) =>
    `npm install ${quoteCliArg(`${pkg}@${version}`)} ${registryOption(registry)}`,
  installWithLink: (sdk: string, link: string) => `npm install ${quoteCliArg(`${sdk}@latest`)} ${quoteCliArg(link)}`,
  uninstall: (pkg: string) => `npm uninstall ${quoteCliArg(pkg)}`,
  installAll: () => 'npm install',
  runBuild: () => 'npm run build',
  installGlobalForced: (pkg: string, registry: string) =>
    `npm install -g ${quoteCliArg(`${pkg}@latest`)} ${registryOption(registry)} --force`,
}

export interface PackFields {
  iconPath: string
  packageName: string
  appName: string
  uid: string
  account: string
}

export const packerHelpCommand = 'apk-packer --help'

/** The packer's thirteen arguments, fixed words included, each a literal. */
export function packCommand(projectDir: string, f: PackFields): string {
  const args = ['build', '--project', projectDir, '--icon', f.iconPath, '--package', f.packageName]
  args.push('--name', f.appName, '--uid', f.uid, '--account', f.account)
  return ['apk-packer', ...args.map(quoteCliArg)].join(' ')
}

const PLACEHOLDER = '{path}'

// Pieces of a launch template: quoted texts, runs of other characters, and blanks.
type Piece = { kind: 'single' | 'double' | 'bare' | 'blank'; raw: string; inner: string }

const SINGLE = "'\u2018\u2019\u201A\u201B"
const DOUBLE = '"\u201C\u201D\u201E'

function splitTemplate(template: string): Piece[] {
  const pieces: Piece[] = []
  let i = 0
  while (i < template.length) {
    const c = template[i]
    const start = i
    if (/\s/.test(c)) {
      while (i < template.length && /\s/.test(template[i])) i++
      pieces.push({ kind: 'blank', raw: template.slice(start, i), inner: '' })
    } else if (SINGLE.includes(c)) {
      i++
      while (i < template.length) {
        if (SINGLE.includes(template[i])) {
          if (i + 1 < template.length && SINGLE.includes(template[i + 1])) i += 2
          else break
        } else i++
      }
      if (i >= template.length) throw new Error(`命令模板中的单引号没有闭合: ${template}`)
      i++
      pieces.push({ kind: 'single', raw: template.slice(start, i), inner: template.slice(start + 1, i - 1) })
    } else if (DOUBLE.includes(c)) {
      i++
      // As PowerShell reads it: a backtick escapes the next character, and two quotes stand for one.
      while (i < template.length) {
        if (template[i] === '`') i += 2
        else if (DOUBLE.includes(template[i])) {
          if (i + 1 < template.length && DOUBLE.includes(template[i + 1])) i += 2
          else break
        } else i++
      }
      if (i >= template.length) throw new Error(`命令模板中的双引号没有闭合: ${template}`)
      i++
      pieces.push({ kind: 'double', raw: template.slice(start, i), inner: template.slice(start + 1, i - 1) })
    } else {
      // Outside quotes too, a backtick escapes the next character: an escaped quote opens nothing.
      while (i < template.length && !/\s/.test(template[i]) && !SINGLE.includes(template[i]) && !DOUBLE.includes(template[i]))
        i += template[i] === '`' ? 2 : 1
      pieces.push({ kind: 'bare', raw: template.slice(start, i), inner: template.slice(start, i) })
    }
  }
  return pieces
}

// Text that PowerShell leaves alone inside double quotes and as a bare word.
const EXPANDING = /[$`'\u2018-\u201B"\u201C-\u201E]/
const PLAIN_WORD = /^[A-Za-z0-9._/:=+\\-]*$/

function fillPiece(piece: Piece, path: string): string {
  if (!piece.raw.includes(PLACEHOLDER)) return piece.raw
  const literal = quoteCliArg(path)
  const inner = piece.inner
  if (piece.kind !== 'single' && inner === PLACEHOLDER) return literal
  const around = inner.split(PLACEHOLDER)
  if (piece.kind === 'single') return `'${around.join(doubleQuotes(path))}'`
  if (piece.kind === 'double' && around.every((part) => !EXPANDING.test(part)))
    return `'${around.join(doubleQuotes(path))}'`
  if (piece.kind === 'bare' && around.every((part) => PLAIN_WORD.test(part)))
    return `'${around.join(doubleQuotes(path))}'`
  throw new Error(`命令模板中 {path} 所在的文本含有 $、反引号或引号，无法安全替换: ${piece.raw}`)
}

function fillTemplate(template: string, path: string): string {
  return splitTemplate(template)
    .map((piece) => fillPiece(piece, path))
    .join('')
}

/** The program a launch template starts: its first word, without its quotes. */
export function templateProgram(template: string): string {
  const first = splitTemplate(template).find((piece) => piece.kind !== 'blank')
  if (!first) return ''
  // Inside single quotes two quotes stand for one; elsewhere a backtick escapes the next character.
  return first.kind === 'single' ? first.inner.replace(/(['\u2018-\u201B])\1/g, '$1') : first.inner.replace(/`(.)/g, '$1')
}

/** Why a launch template cannot be filled in safely, or null when it can. */
export function ideTemplateProblem(template: string): string | null {
  try {
    fillTemplate(template, '')
    return null
  } catch (e) {
    return (e as Error).message
  }
}

/**
 * "Start-Process" and the template with the project folder in place of every
 * "{path}": as a literal, or inside the quoted text that holds it. Fails for
 * templates whose placeholder sits where a value could be expanded.
 */
export function ideLaunchText(template: string, projectPath: string, windows: boolean): string {
  const path = windows ? projectPath.replace(/\//g, () => '\\') : projectPath
  return `Start-Process ${fillTemplate(template, path)}`
}

/** The file manager's launch template as seeded: explorer on Windows, xdg-open elsewhere. */
export const fileManagerTemplate = (windows: boolean) => (windows ? 'explorer "{path}"' : 'xdg-open "{path}"')

/**
 * The launch template of an IDE command on this platform. Off Windows, a file-manager
 * row still holding the Windows seed (stored before the seed followed the platform,
 * and not yet rewritten) runs xdg-open.
 */
export function platformTemplate(ide: { id: string; command: string }, windows: boolean): string {
  const stale = !windows && ide.id === 'explorer' && ide.command === fileManagerTemplate(true)
  return stale ? fileManagerTemplate(false) : ide.command
}
