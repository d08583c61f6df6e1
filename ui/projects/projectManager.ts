// The engine behind the project page: the projects and IDE commands in the local
// database, the SDK and plug-in packages, creation and import, and the APK build.
import type { FsAdapter, ShellAdapter } from './adapters'
import { CommandFailed } from './commandFailure'
import {
  fileManagerTemplate,
  ideLaunchText,
  npmCommands,
  packCommand,
  packerHelpCommand,
  platformTemplate,
  templateProgram,
  type PackFields,
} from './commandText'
import {
  apkPackerPackage,
  isWindowsPlatform,
  linkPackage,
  PLUGIN_NAME,
  pluginPrefix,
  registryUrl as defaultRegistryUrl,
  sdkPackage,
} from './packages'
import { isAbsolutePath } from './pathRules'
import type { LineKind, ShellResult } from './powerShellRunner'
import { buildVersionInfo, findApkPath, normalizeVersion, parseVersionList, type VersionInfo } from './versions'
import { errorText } from '@link/errorText'
import type { TaggedLog } from '@ui/shell/log/taggedLog'

export const LOG_TAG = '项目管理'
const DB_NAME = 'sqlite:tavrin.db'
const CACHE_MS = 300_000
const PLUGIN_QUERIES_AT_ONCE = 4

export interface ProjectRecord {
  id: string
  name: string
  path: string
  createTime: string
  sdkVersion?: string
  latestVersion?: string
}

export interface IdeConfig {
  id: string
  name: string
  command: string
  isDefault: boolean
}

export interface PluginVersionInfo extends VersionInfo {
  name: string
}

export interface BuildConfig extends PackFields {
  lastBuildTime?: string
}

export interface CreateResult {
  record: ProjectRecord
  /** Set when the final dependency install failed: the project exists, but is incomplete. */
  installWarning: CommandFailed | null
}

interface LatestRead {
  version: string | null
  error: Error | null
}

export interface RefreshResult {
  /** Why the newest SDK version could not be read from the registry; null when it was (or came from the cache). */
  latestError: Error | null
}

/** Asked before creating into a folder that already holds files; false stops the creation. */
export type ConfirmFolder = (folder: string) => Promise<boolean>

export class CreationCancelled extends Error {
  constructor() {
    super('已取消创建')
  }
}

export interface ProjectSql {
  execute(query: string, values?: unknown[]): Promise<unknown>
  select<T>(query: string, values?: unknown[]): Promise<T[]>
}

export interface ProjectManagerEnv {
  logger: TaggedLog
  openDatabase(name: string): Promise<ProjectSql>
  clock?: () => number
  platform?: string
  registryUrl?: string
  formatTime?: (date: Date) => string
}

interface ProjectRow {
  id: string
  name: string
  path: string
  create_time: string
  sdk_version: string | null
  latest_version: string | null
}

interface IdeRow {
  id: string
  name: string
  command: string
  is_default: number
}

const CREATE_PROJECTS = `CREATE TABLE IF NOT EXISTS projects (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  path TEXT NOT NULL UNIQUE,
  create_time TEXT NOT NULL,
  sdk_version TEXT,
  latest_version TEXT
)`

const CREATE_IDE_CONFIGS = `CREATE TABLE IF NOT EXISTS ide_configs (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  command TEXT NOT NULL,
  is_default INTEGER DEFAULT 0
)`

// The file manager is seeded as the command that runs on this platform.
const seedIdeConfigs = (windows: boolean) => `INSERT INTO ide_configs (id, name, command, is_default) VALUES
  ('vscode', 'VS Code', 'code "{path}"', 1),
  ('idea', 'IDEA', 'idea "{path}"', 1),
  ('explorer', '文件管理器', '${fileManagerTemplate(windows)}', 1)`

// Off Windows, a file-manager row seeded before the seed followed the platform: only the
// untouched default row (defaults cannot be edited) takes the command that runs in its place.
const MEND_FILE_MANAGER =
  "UPDATE ide_configs SET command = ? WHERE id = 'explorer' AND is_default = 1 AND command = ?"

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)
const optional = (v: string | null | undefined) => (v ? v : undefined)

/** Runs `work` over `items` with at most `limit` under way at once; results in item order. */
async function mapLimited<T, R>(items: readonly T[], limit: number, work: (item: T) => Promise<R>): Promise<R[]> {
  const results = new Array<R>(items.length)
  let next = 0
  const lane = async () => {
    while (next < items.length) {
      const i = next++
      results[i] = await work(items[i])
    }
  }
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, lane))
  return results
}

function failureOutput(r: ShellResult, fallback: string): string {
  return r.stderr || r.stdout || fallback
}

/** stderr, else stdout, else the exit code: a failure never reads as a bare prefix. */
const outputOrCode = (r: ShellResult) => failureOutput(r, `退出码 ${r.code}`)

/** The five build fields of a stored config; a field that is not a text counts as missing. */
export function buildFormFrom(config: unknown, projectName: string): PackFields {
  const text = (key: keyof PackFields) => (isRecord(config) && typeof config[key] === 'string' ? config[key] : '')
  return {
    iconPath: text('iconPath'),
    packageName: text('packageName'),
    appName: text('appName') || projectName,
    uid: text('uid'),
    account: text('account'),
  }
}

/** The template's package object with its name set and npm's installed dependencies merged in. */
export function mergePackageJson(template: Record<string, unknown>, installed: unknown, name: string) {
  const merged: Record<string, unknown> = { ...template, name }
  for (const key of ['dependencies', 'devDependencies']) {
    const added = isRecord(installed) ? installed[key] : undefined
    if (!isRecord(added)) continue
    merged[key] = { ...(isRecord(template[key]) ? template[key] : {}), ...added }
  }
  return merged
}

export class ProjectManager {
  projects: ProjectRecord[] = []
  ideConfigs: IdeConfig[] = []
  db: ProjectSql | null = null
  latestVersionCache: { version: string; time: number } | null = null
  // The registry query under way, which later readers wait for instead of asking again.
  private latestRead: Promise<LatestRead> | null = null
  private onChangeCallback: (() => void) | null = null
  private readonly clock: () => number
  readonly platform: string
  readonly registryUrl: string
  private readonly formatTime: (date: Date) => string

  constructor(
    readonly fs: FsAdapter,
    readonly shell: ShellAdapter,
    private readonly env: ProjectManagerEnv,
  ) {
    this.clock = env.clock ?? Date.now
    this.platform = env.platform ?? globalThis.navigator?.platform ?? ''
    this.registryUrl = env.registryUrl ?? defaultRegistryUrl
    this.formatTime = env.formatTime ?? ((d) => d.toLocaleString())
  }

  private get log(): TaggedLog {
    return this.env.logger
  }

  private get sql(): ProjectSql {
    if (!this.db) throw new Error('项目数据库尚未打开')
    return this.db
  }

  get windows(): boolean {
    return isWindowsPlatform(this.platform)
  }

  setOnChange(callback: () => void): void {
    this.onChangeCallback = callback
  }

  notifyChange(): void {
    this.onChangeCallback?.()
  }

  async init(): Promise<void> {
    this.db = await this.env.openDatabase(DB_NAME)
    await this.db.execute(CREATE_PROJECTS)
    await this.db.execute(CREATE_IDE_CONFIGS)
    const count = await this.db.select<{ c?: number }>('SELECT COUNT(*) as c FROM ide_configs')
    if (!count[0]?.c) await this.db.execute(seedIdeConfigs(this.windows))
    else if (!this.windows) await this.mendFileManagerRow(this.db)
    const rows = await this.db.select<ProjectRow>('SELECT * FROM projects ORDER BY create_time DESC')
    this.projects = rows.map((r) => ({
      id: r.id,
      name: r.name,
      path: r.path,
      createTime: r.create_time,
      sdkVersion: optional(r.sdk_version),
      latestVersion: optional(r.latest_version),
    }))
    await this.loadIdeConfigs()
  }

  private async mendFileManagerRow(db: ProjectSql): Promise<void> {
    try {
      await db.execute(MEND_FILE_MANAGER, [fileManagerTemplate(false), fileManagerTemplate(true)])
    } catch (e) {
      // The row keeps its text; it still opens with xdg-open (platformTemplate).
      this.log.warn(LOG_TAG, `文件管理器命令未能更新: ${errorText(e)}`)
    }
  }

  async loadIdeConfigs(): Promise<void> {
    const rows = await this.sql.select<IdeRow>('SELECT * FROM ide_configs ORDER BY is_default DESC, name ASC')
    this.ideConfigs = rows.map((r) => ({ id: r.id, name: r.name, command: r.command, isDefault: r.is_default === 1 }))
  }

  listProjects(): ProjectRecord[] {
    return [...this.projects]
  }

  listIdeConfigs(): IdeConfig[] {
    return [...this.ideConfigs]
  }

  async exec(commandText: string, cwd?: string): Promise<ShellResult> {
    this.log.info(LOG_TAG, `执行: ${commandText}`)
    const result = await this.shell.exec(commandText, cwd ? { cwd } : undefined)
    if (result.code !== 0 && result.stderr) this.log.warn(LOG_TAG, `stderr: ${result.stderr.slice(0, 300)}`)
    return result
  }

  async execStreaming(commandText: string, cwd?: string): Promise<ShellResult> {
    this.log.info(LOG_TAG, `执行: ${commandText}`)
    return this.shell.execWithProgress(commandText, (line, stream) => this.emitProgressLine(line, stream), cwd ? { cwd } : undefined)
  }

  /** A line of a streamed run in the log; a lost piece of output (`line` is why) as a warning of its own. */
  emitProgressLine(line: string, kind: LineKind): void {
    const text = line.trim()
    if (kind === 'lost') return this.log.warn(LOG_TAG, `部分输出未能送达，日志中缺少一段输出: ${text}`)
    if (!text) return
    if (kind === 'stderr') this.log.warn(LOG_TAG, text)
    else this.log.info(LOG_TAG, text)
  }

  /** Fails with a text naming the folder when it is gone, before any command runs in it. */
  async ensureProjectDir(path: string): Promise<void> {
    if (!(await this.fs.exists(path))) throw new Error(`项目目录不存在: ${path}`)
  }

  async updateProjectVersion(path: string, version: string): Promise<void> {
    const project = this.projects.find((p) => p.path === path)
    if (!project) return
    project.sdkVersion = version
    await this.sql.execute('UPDATE projects SET sdk_version = ? WHERE path = ?', [version || null, path])
    this.notifyChange()
  }

  async deleteProject(id: string): Promise<boolean> {
    const project = this.projects.find((p) => p.id === id)
    if (!project) return false
    await this.sql.execute('DELETE FROM projects WHERE id = ?', [id])
    this.projects = this.projects.filter((p) => p !== project)
    this.notifyChange()
    this.log.info(LOG_TAG, `项目已移除: ${project.name}`)
    return true
  }

  async addIdeConfig(name: string, command: string): Promise<IdeConfig> {
    const ide: IdeConfig = { id: `ide_${this.clock()}`, name, command, isDefault: false }
    await this.sql.execute('INSERT INTO ide_configs (id, name, command, is_default) VALUES (?, ?, ?, ?)', [
      ide.id,
      name,
      command,
      0,
    ])
    this.ideConfigs = [...this.ideConfigs, ide].sort(
      (a, b) => Number(b.isDefault) - Number(a.isDefault) || a.name.localeCompare(b.name),
    )
    this.notifyChange()
    return ide
  }

  async deleteIdeConfig(id: string): Promise<boolean> {
    const ide = this.ideConfigs.find((c) => c.id === id)
    if (!ide || ide.isDefault) return false
    await this.sql.execute('DELETE FROM ide_configs WHERE id = ?', [id])
    this.ideConfigs = this.ideConfigs.filter((c) => c !== ide)
    this.notifyChange()
    return true
  }

  private async addProject(record: ProjectRecord): Promise<void> {
    await this.sql.execute(
      'INSERT INTO projects (id, name, path, create_time, sdk_version, latest_version) VALUES (?, ?, ?, ?, ?, ?)',
      [record.id, record.name, record.path, record.createTime, record.sdkVersion ?? null, record.latestVersion ?? null],
    )
    this.projects = [record, ...this.projects]
    this.notifyChange()
  }

  private newRecord(name: string, path: string, sdkVersion: string | null): ProjectRecord {
    const now = this.clock()
    const record: ProjectRecord = { id: String(now), name, path, createTime: this.formatTime(new Date(now)) }
    if (sdkVersion) record.sdkVersion = sdkVersion
    return record
  }

  // ---- packages and versions ----

  async readPackageJson(folder: string): Promise<Record<string, unknown>> {
    const parsed: unknown = JSON.parse(await this.fs.readTextFile(`${folder}/package.json`))
    if (!isRecord(parsed)) throw new Error(`package.json 不是 JSON 对象: ${folder}`)
    return parsed
  }

  async getDependencyVersion(folder: string, pkg: string): Promise<string | null> {
    try {
      const json = await this.readPackageJson(folder)
      const from = (key: string) => (isRecord(json[key]) ? (json[key] as Record<string, unknown>)[pkg] : undefined)
      const version = from('dependencies') || from('devDependencies')
      return typeof version === 'string' ? version : null
    } catch {
      return null
    }
  }

  async getCurrentVersion(folder: string): Promise<string | null> {
    return normalizeVersion(await this.getDependencyVersion(folder, sdkPackage)) || null
  }

  async getLatestVersion(): Promise<string | null> {
    return (await this.readLatestVersion()).version
  }

  /** The newest SDK version (cached; one registry query at a time), or why the registry could not give it. */
  private readLatestVersion(): Promise<LatestRead> {
    const cached = this.latestVersionCache
    if (cached && this.clock() - cached.time < CACHE_MS) return Promise.resolve({ version: cached.version, error: null })
    this.latestRead ??= this.askLatestVersion().finally(() => (this.latestRead = null))
    return this.latestRead
  }

  private async askLatestVersion(): Promise<LatestRead> {
    let r: ShellResult
    try {
      r = await this.exec(npmCommands.viewVersion(sdkPackage, this.registryUrl))
    } catch (e) {
      return { version: null, error: e instanceof Error ? e : new Error(errorText(e)) }
    }
    if (r.code !== 0) return { version: null, error: new CommandFailed('', failureOutput(r, `npm 退出码 ${r.code}`)) }
    const version = r.stdout.trim()
    if (!version) return { version: null, error: new Error('npm 没有给出版本号') }
    this.latestVersionCache = { version, time: this.clock() }
    return { version, error: null }
  }

  async getLatestPackageVersion(pkg: string): Promise<string | null> {
    try {
      const r = await this.exec(npmCommands.viewVersion(pkg, this.registryUrl))
      return r.code === 0 ? normalizeVersion(r.stdout) || null : null
    } catch {
      return null
    }
  }

  async getAllVersions(): Promise<string[]> {
    try {
      const r = await this.exec(npmCommands.viewVersions(sdkPackage, this.registryUrl))
      return r.code === 0 ? parseVersionList(r.stdout) : []
    } catch {
      return []
    }
  }

  async installPackage(folder: string, pkg: string, version: string): Promise<void> {
    const r = await this.exec(npmCommands.installVersion(pkg, version, this.registryUrl), folder)
    if (r.code !== 0) throw new CommandFailed('', failureOutput(r, `安装 ${pkg} 失败`))
  }

  async upgradeSDK(folder: string): Promise<string> {
    await this.ensureProjectDir(folder)
    this.log.info(LOG_TAG, '正在升级 SDK...')
    await this.installPackage(folder, sdkPackage, 'latest')
    const version = (await this.getCurrentVersion(folder)) ?? '未知'
    await this.updateProjectVersion(folder, version)
    this.log.info(LOG_TAG, `SDK 升级完成: v${version}`)
    return version
  }

  async installSDKVersion(folder: string, version: string): Promise<string> {
    // A version from a package file may name a location ("http:", "file:", "user/repo") npm would fetch from.
    if (/[:/\\]/.test(version)) throw new Error(`无效的 SDK 版本: ${version}`)
    await this.ensureProjectDir(folder)
    this.log.info(LOG_TAG, `正在安装 SDK v${version}...`)
    await this.installPackage(folder, sdkPackage, version)
    const now = (await this.getCurrentVersion(folder)) ?? version
    await this.updateProjectVersion(folder, now)
    this.log.info(LOG_TAG, `SDK 安装完成: v${now}`)
    return now
  }

  async refreshVersions(): Promise<RefreshResult> {
    const { version: latest, error } = await this.readLatestVersion()
    for (const project of this.projects) {
      project.sdkVersion = optional(await this.getCurrentVersion(project.path))
      // Offline: keep the newest version known from the last refresh.
      if (latest) project.latestVersion = latest
      await this.sql.execute('UPDATE projects SET sdk_version = ?, latest_version = ? WHERE id = ?', [
        project.sdkVersion ?? null,
        project.latestVersion ?? null,
        project.id,
      ])
    }
    this.notifyChange()
    return { latestError: error }
  }

  async listInstalledPlugins(folder: string): Promise<PluginVersionInfo[]> {
    try {
      const json = await this.readPackageJson(folder)
      const names = Object.keys(isRecord(json.dependencies) ? json.dependencies : {}).filter((n) => n.startsWith(pluginPrefix))
      const valid = names.filter((n) => PLUGIN_NAME.test(n))
      for (const n of names) if (!valid.includes(n)) this.log.warn(LOG_TAG, `已跳过无效的插件包名: ${n}`)
      valid.sort((a, b) => a.localeCompare(b))
      return await mapLimited(valid, PLUGIN_QUERIES_AT_ONCE, (n) => this.getPluginVersionInfo(folder, n))
    } catch {
      return []
    }
  }

  async getPluginVersionInfo(folder: string, pkg: string): Promise<PluginVersionInfo> {
    if (!PLUGIN_NAME.test(pkg)) throw new Error(`无效的插件包名: ${pkg}`)
    const declared = await this.getDependencyVersion(folder, pkg)
    const latest = await this.getLatestPackageVersion(pkg)
    return { name: pkg, ...buildVersionInfo(declared, latest) }
  }

  async updatePlugin(folder: string, pkg: string): Promise<PluginVersionInfo> {
    if (!PLUGIN_NAME.test(pkg)) throw new Error(`无效的插件包名: ${pkg}`)
    await this.ensureProjectDir(folder)
    await this.installPackage(folder, pkg, 'latest')
    return this.getPluginVersionInfo(folder, pkg)
  }

  // ---- commands run without a log line of their own ----

  /** Runs `text` to completion without the "执行: " line; a non-zero code fails with its output. */
  private async runQuiet(text: string, cwd: string | undefined, fallback: string, program?: string): Promise<void> {
    const r = await this.shell.exec(text, cwd ? { cwd } : undefined)
    if (r.code !== 0) throw new CommandFailed('', failureOutput(r, fallback), program)
  }

  /** Starts the IDE command `ide` on the project's folder; logs "已打开: " and the name. */
  async openInIde(project: { name: string; path: string }, ide: IdeConfig): Promise<void> {
    await this.ensureProjectDir(project.path)
    const template = platformTemplate(ide, this.windows)
    const text = ideLaunchText(template, project.path, this.windows)
    await this.runQuiet(text, undefined, '打开失败', templateProgram(template))
    this.log.info(LOG_TAG, `已打开: ${project.name}`)
  }

  /** Installs the newest version of a plug-in into the project folder. */
  async installPlugin(folder: string, pkg: string): Promise<void> {
    if (!PLUGIN_NAME.test(pkg)) throw new Error(`无效的插件包名: ${pkg}`)
    await this.ensureProjectDir(folder)
    await this.runQuiet(npmCommands.installVersion(pkg, 'latest', this.registryUrl), folder, '安装失败')
  }

  async uninstallPlugin(folder: string, pkg: string): Promise<void> {
    if (!PLUGIN_NAME.test(pkg)) throw new Error(`无效的插件包名: ${pkg}`)
    await this.ensureProjectDir(folder)
    await this.runQuiet(npmCommands.uninstall(pkg), folder, '卸载失败')
  }

  // ---- APK build ----

  private buildConfigPath(folder: string): string {
    return `${folder}/.tavrin/build-config.json`
  }

  async getBuildConfig(folder: string): Promise<Record<string, unknown> | null> {
    try {
      if (!(await this.fs.exists(this.buildConfigPath(folder)))) return null
      const parsed: unknown = JSON.parse(await this.fs.readTextFile(this.buildConfigPath(folder)))
      return isRecord(parsed) ? parsed : null
    } catch {
      return null
    }
  }

  async saveBuildConfig(folder: string, settings: BuildConfig): Promise<void> {
    await this.fs.mkdir(`${folder}/.tavrin`)
    const { lastBuildTime: _, ...fields } = settings
    const stored = { ...fields, lastBuildTime: new Date(this.clock()).toISOString() }
    await this.fs.writeTextFile(this.buildConfigPath(folder), JSON.stringify(stored, null, 2))
    this.log.info(LOG_TAG, '打包配置已保存')
  }

  getApkPackerPackage(): string {
    return apkPackerPackage(this.platform)
  }

  async ensureApkPackerInstalled(): Promise<void> {
    this.log.info(LOG_TAG, '检查 apk-packer 版本...')
    const install = await this.execStreaming(npmCommands.installGlobalForced(this.getApkPackerPackage(), this.registryUrl))
    if (install.code !== 0) throw new CommandFailed('apk-packer 安装/升级失败: ', outputOrCode(install))
    const joined = install.stdout + install.stderr
    if (joined.includes('up to date') || joined.includes('audited')) this.log.info(LOG_TAG, 'apk-packer 已是最新版本')
    else if (['added', 'updated', 'changed'].some((w) => joined.includes(w)))
      this.log.info(LOG_TAG, 'apk-packer 已升级到最新版本')
    else this.log.info(LOG_TAG, 'apk-packer 安装/升级完成')
    const check = await this.exec(packerHelpCommand)
    if (check.code !== 0) throw new CommandFailed('apk-packer 安装后校验失败: ', outputOrCode(check))
  }

  async buildProject(folder: string, settings: PackFields): Promise<string> {
    await this.ensureProjectDir(folder)
    await this.saveBuildConfig(folder, settings)
    this.log.info(LOG_TAG, '开始前端构建...')
    const build = await this.execStreaming(npmCommands.runBuild(), folder)
    if (build.code !== 0) throw new CommandFailed('前端编译失败: ', outputOrCode(build))
    await this.ensureApkPackerInstalled()
    this.log.info(LOG_TAG, '开始调用 apk-packer CLI...')
    const pack = await this.execStreaming(packCommand(folder, settings))
    if (pack.code !== 0) throw new CommandFailed('APK 打包失败: ', outputOrCode(pack))
    const apk = findApkPath(pack.stdout, pack.stderr)
    if (!apk) throw new CommandFailed('APK 打包完成，但未解析到产物路径: ', pack.stdout || pack.stderr)
    this.log.info(LOG_TAG, `打包完成: ${apk}`)
    return apk
  }

  // ---- creation and import ----

  /** A folder text the tool's working folder would complete is refused before anything is made. */
  private requireAbsolute(folder: string): void {
    if (!isAbsolutePath(folder, this.windows)) throw new Error(`请选择绝对路径: ${folder}`)
  }

  async copyDirRecursive(from: string, to: string): Promise<void> {
    if (!(await this.fs.exists(to))) await this.fs.mkdir(to)
    for (const entry of await this.fs.listDir(from)) {
      if (!entry.name) continue
      const source = `${from}/${entry.name}`
      const target = `${to}/${entry.name}`
      if (entry.isDirectory) await this.copyDirRecursive(source, target)
      else await this.fs.copyFile(source, target)
    }
  }

  async createProject(name: string, targetDir: string, confirmFolder?: ConfirmFolder): Promise<CreateResult> {
    this.requireAbsolute(targetDir)
    const folderName = name.toLowerCase().replace(/\s+/g, '-')
    if (folderName === '.' || folderName === '..' || /[/\\]/.test(folderName))
      throw new Error('项目名称不能是 . 或 ..，也不能包含 / 或 \\')
    const projectDir = `${targetDir}/${folderName}`
    // Nothing on disk is touched before these checks.
    if (this.projects.some((p) => p.path === projectDir)) throw new Error('该项目已在列表中')
    if ((await this.fs.exists(projectDir)) && (await this.fs.listDir(projectDir)).length > 0) {
      if (!confirmFolder) throw new Error(`目标文件夹不为空: ${projectDir}`)
      if (!(await confirmFolder(projectDir))) throw new CreationCancelled()
    }

    this.log.info(LOG_TAG, `创建项目: ${folderName} -> ${projectDir}`)
    await this.fs.mkdir(projectDir)
    await this.fs.writeTextFile(`${projectDir}/.npmrc`, `@tavrin:registry=${this.registryUrl}\n`)
    await this.fs.writeTextFile(`${projectDir}/package.json`, JSON.stringify({ name: folderName, private: true }, null, 2))

    this.log.info(LOG_TAG, '正在安装 SDK...')
    const sdk = await this.exec(npmCommands.installWithLink(sdkPackage, linkPackage), projectDir)
    if (sdk.code !== 0) throw new CommandFailed('SDK 安装失败: ', outputOrCode(sdk))

    const templateDir = `${projectDir}/node_modules/${sdkPackage}/template`
    if (await this.fs.exists(templateDir)) {
      const installed = await this.readPackageJson(projectDir).catch(() => null)
      this.log.info(LOG_TAG, '正在释放模板文件...')
      await this.copyDirRecursive(templateDir, projectDir)
      for (const [from, to] of [
        ['_npmrc', '.npmrc'],
        ['_gitignore', '.gitignore'],
      ]) {
        const source = `${projectDir}/${from}`
        if (!(await this.fs.exists(source))) continue
        await this.fs.writeTextFile(`${projectDir}/${to}`, await this.fs.readTextFile(source))
        await this.fs.remove(source)
      }
      try {
        const template = await this.readPackageJson(projectDir)
        const merged = mergePackageJson(template, installed, folderName)
        await this.fs.writeTextFile(`${projectDir}/package.json`, JSON.stringify(merged, null, 2))
      } catch {
        // No usable package file in the template: npm's own stays.
      }
    }
    if (!(await this.fs.exists(`${projectDir}/public`))) await this.fs.mkdir(`${projectDir}/public`)

    this.log.info(LOG_TAG, '正在安装项目依赖...')
    const deps = await this.exec(npmCommands.installAll(), projectDir)
    const installWarning = deps.code === 0 ? null : new CommandFailed('', outputOrCode(deps))

    const record = this.newRecord(folderName, projectDir, await this.getCurrentVersion(projectDir))
    await this.addProject(record)
    this.log.info(LOG_TAG, `项目创建成功: ${folderName}`)
    return { record, installWarning }
  }

  async importProject(folder: string): Promise<ProjectRecord> {
    this.requireAbsolute(folder)
    if (this.projects.some((p) => p.path === folder)) throw new Error('该项目已在列表中')
    const slashed = this.windows ? folder.replace(/\\/g, () => '/') : folder
    let name = slashed.split('/').pop() || 'unknown'
    try {
      const json = await this.readPackageJson(folder)
      if (typeof json.name === 'string' && json.name) name = json.name
    } catch {
      // No package file: the folder's name stays.
    }
    const sdkVersion = await this.getCurrentVersion(folder)
    if (!sdkVersion) this.log.warn(LOG_TAG, '未检测到 SDK，可能不是 Tavrin 项目')
    const record = this.newRecord(name, folder, sdkVersion)
    await this.addProject(record)
    this.log.info(LOG_TAG, `项目导入成功: ${name}`)
    return record
  }
}
