// In-memory stand-ins for the project manager's file system, shell and database.
import type { DirEntry, FsAdapter, ShellAdapter } from '../adapters'
import type { ProjectSql } from '../projectManager'
import type { LineCallback, LineKind, ShellResult } from '../powerShellRunner'
import type { TaggedLog } from '@ui/shell/log/taggedLog'

export class FakeFs implements FsAdapter {
  files = new Map<string, string>()
  dirs = new Set<string>()
  ops: string[] = []

  constructor(files: Record<string, string> = {}) {
    for (const [path, text] of Object.entries(files)) this.put(path, text)
  }

  put(path: string, text: string): void {
    this.files.set(path, text)
    for (let d = parent(path); d; d = parent(d)) this.dirs.add(d)
  }

  async readTextFile(path: string) {
    this.ops.push(`read ${path}`)
    const text = this.files.get(path)
    if (text === undefined) throw new Error(`failed to open file at path: ${path}`)
    return text
  }
  async writeTextFile(path: string, text: string) {
    this.ops.push(`write ${path}`)
    this.put(path, text)
  }
  async mkdir(path: string) {
    this.ops.push(`mkdir ${path}`)
    for (let d: string | null = path; d; d = parent(d)) this.dirs.add(d)
  }
  async exists(path: string) {
    return this.files.has(path) || this.dirs.has(path)
  }
  async remove(path: string) {
    this.ops.push(`remove ${path}`)
    this.files.delete(path)
    this.dirs.delete(path)
  }
  async listDir(path: string): Promise<DirEntry[]> {
    if (!this.dirs.has(path)) throw new Error(`failed to read dir: ${path}`)
    const names = new Map<string, boolean>()
    for (const f of this.files.keys()) if (parent(f) === path) names.set(f.slice(path.length + 1), false)
    for (const d of this.dirs) if (parent(d) === path) names.set(d.slice(path.length + 1), true)
    return [...names].map(([name, isDirectory]) => ({ name, isDirectory }))
  }
  async copyFile(from: string, to: string) {
    this.ops.push(`copy ${from} ${to}`)
    this.put(to, await this.readTextFile(from))
  }
}

function parent(path: string): string | null {
  const i = path.lastIndexOf('/')
  return i > 0 ? path.slice(0, i) : null
}

export interface ShellCall {
  text: string
  cwd?: string
  streamed: boolean
}

type Answer = (call: ShellCall) => Partial<ShellResult> & { lines?: [string, LineKind][] }

/** Answers each command text from the first rule whose pattern it matches; records every call. */
export class FakeShell implements ShellAdapter {
  calls: ShellCall[] = []
  private rules: [RegExp, Answer][] = []

  on(pattern: RegExp, answer: Answer): this {
    this.rules.unshift([pattern, answer])
    return this
  }

  private async run(call: ShellCall, onLine?: LineCallback): Promise<ShellResult> {
    this.calls.push(call)
    const rule = this.rules.find(([p]) => p.test(call.text))
    if (!rule) throw new Error(`unexpected command: ${call.text}`)
    const answer = rule[1](call)
    await Promise.resolve()
    for (const [line, kind] of answer.lines ?? []) onLine?.(line, kind)
    return { stdout: answer.stdout ?? '', stderr: answer.stderr ?? '', code: answer.code ?? 0 }
  }

  exec(text: string, options?: { cwd?: string }) {
    return this.run({ text, cwd: options?.cwd, streamed: false })
  }
  execWithProgress(text: string, onLine: LineCallback, options?: { cwd?: string }) {
    return this.run({ text, cwd: options?.cwd, streamed: true }, onLine)
  }

  texts(): string[] {
    return this.calls.map((c) => c.text)
  }
}

type Row = Record<string, unknown>

/** Understands exactly the statements the project manager sends. */
export class FakeSql implements ProjectSql {
  projects: Row[] = []
  ideConfigs: Row[] = []
  statements: string[] = []
  failOn: RegExp | null = null

  async execute(query: string, values: unknown[] = []) {
    this.statements.push(query)
    if (this.failOn?.test(query)) throw new Error('database is locked')
    const v = values
    if (query.startsWith('CREATE TABLE')) return {}
    if (query.startsWith('INSERT INTO ide_configs') && !v.length) {
      for (const m of query.matchAll(/\('([^']*)', '([^']*)', '([^']*)', (\d)\)/g))
        this.ideConfigs.push({ id: m[1], name: m[2], command: m[3], is_default: Number(m[4]) })
    } else if (query.startsWith('INSERT INTO ide_configs')) {
      this.ideConfigs.push({ id: v[0], name: v[1], command: v[2], is_default: v[3] })
    } else if (query.startsWith('INSERT INTO projects')) {
      if (this.projects.some((p) => p.path === v[2])) throw new Error('UNIQUE constraint failed: projects.path')
      const [id, name, path, create_time, sdk_version, latest_version] = v
      this.projects.push({ id, name, path, create_time, sdk_version, latest_version })
    } else if (query.startsWith('UPDATE projects SET sdk_version = ?, latest_version = ? WHERE id = ?')) {
      for (const p of this.projects) if (p.id === v[2]) Object.assign(p, { sdk_version: v[0], latest_version: v[1] })
    } else if (query.startsWith('UPDATE projects SET sdk_version = ? WHERE path = ?')) {
      for (const p of this.projects) if (p.path === v[1]) p.sdk_version = v[0]
    } else if (query.startsWith('DELETE FROM projects')) {
      this.projects = this.projects.filter((p) => p.id !== v[0])
    } else if (query.startsWith("UPDATE ide_configs SET command = ? WHERE id = 'explorer' AND is_default = 1 AND command = ?")) {
      for (const r of this.ideConfigs) if (r.id === 'explorer' && r.is_default === 1 && r.command === v[1]) r.command = v[0]
    } else if (query.startsWith('DELETE FROM ide_configs')) {
      this.ideConfigs = this.ideConfigs.filter((p) => p.id !== v[0])
    } else throw new Error(`unexpected statement: ${query}`)
    return { rowsAffected: 1, lastInsertId: 0 }
  }

  async select<T>(query: string): Promise<T[]> {
    this.statements.push(query)
    const bytes = (a: unknown, b: unknown) => (String(a) < String(b) ? -1 : String(a) > String(b) ? 1 : 0)
    if (query === 'SELECT COUNT(*) as c FROM ide_configs') return [{ c: this.ideConfigs.length } as T]
    if (query === 'SELECT * FROM projects ORDER BY create_time DESC')
      return [...this.projects].sort((a, b) => bytes(b.create_time, a.create_time)) as T[]
    if (query === 'SELECT * FROM ide_configs ORDER BY is_default DESC, name ASC')
      return [...this.ideConfigs].sort(
        (a, b) => Number(b.is_default) - Number(a.is_default) || bytes(a.name, b.name),
      ) as T[]
    throw new Error(`unexpected select: ${query}`)
  }
}

/** Keeps "level content"; a line under any tag but the project manager's is a fault. */
export class FakeLog implements TaggedLog {
  lines: string[] = []
  private put(level: string, tag: string, content: string) {
    if (tag !== '项目管理') throw new Error(`log line under tag ${tag}: ${content}`)
    this.lines.push(`${level} ${content}`)
  }
  info(tag: string, content: string) {
    this.put('info', tag, content)
  }
  warn(tag: string, content: string) {
    this.put('warn', tag, content)
  }
  error(tag: string, content: string) {
    this.put('error', tag, content)
  }
}
