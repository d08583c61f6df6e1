import { describe, expect, it } from 'vitest'
import { buildFormFrom, CreationCancelled, ProjectManager } from './projectManager'
import { FakeFs, FakeLog, FakeShell, FakeSql } from './testing/fakes'

const REG = 'http://127.0.0.9:4873/tavrin/ts/-/packages/'

function setup(opts: { files?: Record<string, string>; platform?: string; sql?: FakeSql; clock?: () => number } = {}) {
  const fs = new FakeFs(opts.files)
  const shell = new FakeShell()
  const sql = opts.sql ?? new FakeSql()
  const log = new FakeLog()
  let t = 1_700_000_000_000
  const clock = opts.clock ?? (() => t++)
  const pm = new ProjectManager(fs, shell, {
    logger: log,
    openDatabase: async () => sql,
    clock,
    platform: opts.platform ?? 'Linux x86_64',
    registryUrl: REG,
    formatTime: (d) => `T${d.getTime()}`,
  })
  return { pm, fs, shell, sql, log }
}

const pkg = (deps: Record<string, string>, extra: Record<string, unknown> = {}) =>
  JSON.stringify({ name: 'p', ...extra, dependencies: deps })

describe('ProjectManager lists', () => {
  it.each([
    ['Win32', 'explorer "{path}"'],
    ['Linux x86_64', 'xdg-open "{path}"'],
  ])('seeds on %s the file manager as the command that runs there', async (platform, fileManager) => {
    const { pm, sql } = setup({ platform })
    await pm.init()
    expect(sql.ideConfigs.map((r) => [r.id, r.command])).toEqual([
      ['vscode', 'code "{path}"'],
      ['idea', 'idea "{path}"'],
      ['explorer', fileManager],
    ])
    expect(pm.ideConfigs.map((c) => c.command)).toEqual(['idea "{path}"', 'code "{path}"', fileManager])
  })

  it.each([
    ['the Windows seed off Windows is rewritten', 'Linux x86_64', 'explorer "{path}"', 1, 'xdg-open "{path}"'],
    ['on Windows it stays', 'Win32', 'explorer "{path}"', 1, 'explorer "{path}"'],
    ['another command stays', 'Linux x86_64', 'nautilus "{path}"', 1, 'nautilus "{path}"'],
    ['a row that is not a default stays', 'Linux x86_64', 'explorer "{path}"', 0, 'explorer "{path}"'],
  ])('a stored file-manager row: %s', async (_, platform, command, isDefault, stored) => {
    const sql = new FakeSql()
    sql.ideConfigs.push({ id: 'explorer', name: '文件管理器', command, is_default: isDefault })
    const { pm } = setup({ sql, platform })
    await pm.init()
    expect(sql.ideConfigs).toEqual([{ id: 'explorer', name: '文件管理器', command: stored, is_default: isDefault }])
    expect(pm.ideConfigs[0].command).toBe(stored)
  })

  it('opens the page when the file-manager row cannot be rewritten, and says so', async () => {
    const sql = new FakeSql()
    sql.ideConfigs.push({ id: 'explorer', name: '文件管理器', command: 'explorer "{path}"', is_default: 1 })
    sql.failOn = /^UPDATE ide_configs/
    const { pm, log } = setup({ sql })
    await pm.init()
    expect(pm.ideConfigs.map((c) => c.command)).toEqual(['explorer "{path}"'])
    expect(log.lines).toEqual(['warn 文件管理器命令未能更新: database is locked'])
  })

  it('seeds the IDE commands once and lists them defaults first in byte order', async () => {
    const { pm, sql } = setup()
    await pm.init()
    expect(sql.ideConfigs.map((r) => r.id)).toEqual(['vscode', 'idea', 'explorer'])
    expect(pm.ideConfigs.map((c) => [c.id, c.name, c.isDefault])).toEqual([
      ['idea', 'IDEA', true],
      ['vscode', 'VS Code', true],
      ['explorer', '文件管理器', true],
    ])
    await pm.addIdeConfig('atom', 'atom "{path}"')
    await pm.addIdeConfig('Brackets', 'brackets "{path}"')
    expect(pm.ideConfigs.slice(3).map((c) => c.name)).toEqual(['atom', 'Brackets'])
    expect(await pm.deleteIdeConfig('vscode')).toBe(false)

    const again = setup({ sql }).pm
    await again.init()
    expect(sql.statements.filter((s) => s.startsWith('INSERT INTO ide_configs') && s.includes("'vscode'"))).toHaveLength(1)
    expect(again.ideConfigs.slice(3).map((c) => c.name)).toEqual(['Brackets', 'atom'])
  })

  it('maps rows to records and keeps new ones in front', async () => {
    const sql = new FakeSql()
    sql.projects.push(
      { id: '1', name: 'a', path: '/a', create_time: '2026/1/14', sdk_version: '', latest_version: null },
      { id: '2', name: 'b', path: '/b', create_time: '2026/1/9', sdk_version: '1.0.0', latest_version: '1.1.0' },
    )
    const { pm } = setup({ sql })
    await pm.init()
    expect(pm.projects).toEqual([
      { id: '2', name: 'b', path: '/b', createTime: '2026/1/9', sdkVersion: '1.0.0', latestVersion: '1.1.0' },
      { id: '1', name: 'a', path: '/a', createTime: '2026/1/14', sdkVersion: undefined, latestVersion: undefined },
    ])
    await pm.importProject('/c')
    expect(pm.listProjects().map((p) => p.path)).toEqual(['/c', '/b', '/a'])
    expect(await pm.deleteProject('nope')).toBe(false)
    expect(await pm.deleteProject('2')).toBe(true)
    expect(sql.projects.map((p) => p.path)).toEqual(['/a', '/c'])
  })

  it.each([
    [1, '', 'x', ['info 执行: npm run build']],
    [0, 'e'.repeat(1000), '', ['info 执行: npm run build']],
    [1, 'e'.repeat(1000), '', ['info 执行: npm run build', `warn stderr: ${'e'.repeat(300)}`]],
  ])('exec with code %d logs only what a failure needs', async (code, stderr, stdout, lines) => {
    const { pm, shell, log } = setup()
    shell.on(/./, () => ({ code, stderr, stdout }))
    expect(await pm.exec('npm run build', '')).toEqual({ code, stderr, stdout })
    expect(shell.calls[0].cwd).toBeUndefined()
    expect(log.lines).toEqual(lines)
  })
})

describe('ProjectManager versions', () => {
  it('caches the newest SDK version for five minutes, and only a real answer', async () => {
    let now = 0
    const { pm, shell } = setup({ clock: () => now })
    let answer = { code: 1, stdout: '' }
    shell.on(/npm view '@tavrin\/tavrin_sdk' version/, () => answer)
    expect(await pm.getLatestVersion()).toBeNull()
    answer = { code: 0, stdout: ' 1.2.0\n' }
    expect(await pm.getLatestVersion()).toBe('1.2.0')
    now = 299_999
    expect(await pm.getLatestVersion()).toBe('1.2.0')
    expect(shell.calls).toHaveLength(2)
    now = 300_000
    answer = { code: 0, stdout: '1.3.0\n' }
    expect(await pm.getLatestVersion()).toBe('1.3.0')
    expect(shell.texts()[0]).toBe(`npm view '@tavrin/tavrin_sdk' version '--registry=${REG}'`)
  })

  it.each([
    ['answers', { code: 0, stdout: '1.2.0\n' }, '1.2.0', null],
    ['fails', { code: 1, stderr: 'npm error code E503' }, null, 'npm error code E503'],
  ])('one registry query serves a read asked before the list and the refresh after it: the registry %s', async (_, answer, latest, latestError) => {
    const sql = new FakeSql()
    sql.projects.push({ id: '1', name: 'a', path: '/a', create_time: 't', sdk_version: null, latest_version: null })
    const { pm, shell, log } = setup({ sql, files: { '/a/package.json': pkg({ '@tavrin/tavrin_sdk': '^1.0.0' }) } })
    shell.on(/npm view/, () => answer)
    // The registry answers once the refresh is under way.
    let answerNow = () => {}
    const held = new Promise<void>((r) => (answerNow = r))
    const exec = shell.exec.bind(shell)
    shell.exec = async (text, options) => {
      const result = await exec(text, options)
      await held
      return result
    }
    const early = pm.getLatestVersion()
    // The command is in the log as soon as it is asked.
    expect(log.lines).toEqual([`info 执行: npm view '@tavrin/tavrin_sdk' version '--registry=${REG}'`])
    await pm.init()
    const refreshing = pm.refreshVersions()
    answerNow()
    expect(await early).toBe(latest)
    expect((await refreshing).latestError?.message ?? null).toBe(latestError)
    expect(shell.calls).toHaveLength(1)
    expect(pm.projects[0]).toMatchObject({ sdkVersion: '1.0.0', latestVersion: latest ?? undefined })
    // A failed query is not kept: the next read asks again.
    await pm.getLatestVersion()
    expect(shell.calls).toHaveLength(latest ? 1 : 2)
  })

  it('keeps the known newest versions when the registry is offline', async () => {
    const sql = new FakeSql()
    sql.projects.push({ id: '1', name: 'a', path: '/a', create_time: 't', sdk_version: '1.0.0', latest_version: '1.1.0' })
    const { pm, shell } = setup({ sql, files: { '/a/package.json': pkg({ '@tavrin/tavrin_sdk': '^1.1.0' }) } })
    await pm.init()
    shell.on(/npm view/, () => ({ code: 1, stderr: 'npm error code ECONNREFUSED\nnpm error syscall connect' }))
    let changes = 0
    pm.setOnChange(() => changes++)
    const { latestError } = await pm.refreshVersions()
    expect(latestError).toMatchObject({
      message: 'npm error code ECONNREFUSED\nnpm error syscall connect',
      summary: '无法连接包仓库（ECONNREFUSED）',
    })
    expect(pm.projects[0]).toMatchObject({ sdkVersion: '1.1.0', latestVersion: '1.1.0' })
    expect(sql.projects[0]).toMatchObject({ sdk_version: '1.1.0', latest_version: '1.1.0' })
    expect(changes).toBe(1)
  })

  it.each([
    ['the registry answers', () => ({ code: 0, stdout: '1.2.0\n' }), null],
    ['npm fails with no output', () => ({ code: 2 }), 'npm 退出码 2'],
    ['npm prints no version', () => ({ code: 0, stdout: ' \n' }), 'npm 没有给出版本号'],
    [
      'the runner fails',
      () => {
        throw new Error('powershell 无法启动')
      },
      'powershell 无法启动',
    ],
  ])('a refresh tells why the newest version is unknown: %s', async (_, answer, latestError) => {
    const { pm, shell } = setup()
    await pm.init()
    shell.on(/npm view/, answer)
    expect((await pm.refreshVersions()).latestError?.message ?? null).toBe(latestError)
  })

  it('lists only well-formed plug-in names from dependencies, four queries at a time', async () => {
    const evil = '@tavrin/tavrin-plugin-x --registry=http://203.0.113.9/'
    const names = ['f', 'b', 'd', 'a', 'e', 'c'].map((n) => `@tavrin/tavrin-plugin-${n}`)
    const deps = Object.fromEntries([...names.map((n) => [n, '^1.0.0']), [evil, '1.0.0'], ['left-pad', '1.0.0']])
    const files = { '/p/package.json': JSON.stringify({ dependencies: deps, devDependencies: { '@tavrin/tavrin-plugin-dev': '1.0.0' } }) }
    const { pm, shell, log } = setup({ files })
    let running = 0
    let most = 0
    const slow = shell.exec.bind(shell)
    shell.exec = async (text, options) => {
      most = Math.max(most, ++running)
      await new Promise((r) => setTimeout(r, 5))
      running--
      return slow(text, options)
    }
    shell.on(/npm view/, (c) => ({ stdout: c.text.includes('plugin-a') ? '' : '1.1.0\n', code: c.text.includes('plugin-a') ? 1 : 0 }))
    const list = await pm.listInstalledPlugins('/p')
    expect(list.map((p) => p.name)).toEqual([...names].sort())
    expect(list[0]).toEqual({ name: '@tavrin/tavrin-plugin-a', currentVersion: '1.0.0', canUpdate: false })
    expect(list[1]).toEqual({ name: '@tavrin/tavrin-plugin-b', currentVersion: '1.0.0', latestVersion: '1.1.0', canUpdate: true })
    expect(most).toBe(4)
    expect(shell.texts().some((t) => t.includes('203.0.113.9'))).toBe(false)
    expect(log.lines).toContain(`warn 已跳过无效的插件包名: ${evil}`)
    expect(await pm.getPluginVersionInfo('/p', '@tavrin/tavrin-plugin-dev')).toMatchObject({ currentVersion: '1.0.0' })
    await expect(pm.updatePlugin('/p', evil)).rejects.toThrow('无效的插件包名')
    expect(await pm.listInstalledPlugins('/missing')).toEqual([])
  })

  it('upgrades the SDK in the folder and stores what the package file then declares', async () => {
    const sql = new FakeSql()
    sql.projects.push({ id: '1', name: 'a', path: '/a', create_time: 't', sdk_version: '1.0.0', latest_version: null })
    const { pm, fs, shell, log } = setup({ sql, files: { '/a/package.json': pkg({ '@tavrin/tavrin_sdk': '^1.0.0' }) } })
    await pm.init()
    shell.on(/npm install/, () => {
      fs.put('/a/package.json', pkg({ '@tavrin/tavrin_sdk': '^1.2.0' }))
      return {}
    })
    expect(await pm.upgradeSDK('/a')).toBe('1.2.0')
    expect(shell.calls[0]).toMatchObject({ text: `npm install '@tavrin/tavrin_sdk@latest' '--registry=${REG}'`, cwd: '/a' })
    expect(sql.projects[0].sdk_version).toBe('1.2.0')
    expect(log.lines).toContain('info SDK 升级完成: v1.2.0')

    shell.on(/npm install/, () => ({}))
    fs.put('/a/package.json', 'not json')
    expect(await pm.upgradeSDK('/a')).toBe('未知')
    expect(sql.projects[0].sdk_version).toBe('未知')

    shell.on(/npm install/, () => ({ code: 1, stderr: '', stdout: '' }))
    await expect(pm.installSDKVersion('/a', '1.0.0')).rejects.toThrow('安装 @tavrin/tavrin_sdk 失败')
    for (const location of ['http://127.0.0.66/x.tgz', 'file:../x', 'user/repo', 'npm:left-pad@1'])
      await expect(pm.installSDKVersion('/a', location), location).rejects.toThrow(`无效的 SDK 版本: ${location}`)
    expect(shell.texts().filter((t) => t.includes('127.0.0.66') || t.includes('repo') || t.includes('file:'))).toEqual([])
    shell.on(/npm install/, () => ({}))
    expect(await pm.installSDKVersion('/a', '>=1.0.0')).toBe('>=1.0.0')
    await expect(pm.upgradeSDK('/gone')).rejects.toThrow('项目目录不存在: /gone')
    expect(shell.calls.every((c) => c.cwd !== '/gone')).toBe(true)
  })
})

describe('ProjectManager commands without a log line', () => {
  const vscode = { id: 'vscode', name: 'VS Code', command: 'code "{path}"', isDefault: true }
  const opencv = '@tavrin/tavrin-plugin-opencv'

  it.each([
    ['Linux x86_64', "/w/it's", vscode, "Start-Process code '/w/it''s'"],
    ['Win32', 'C:/w/demo', vscode, "Start-Process code 'C:\\w\\demo'"],
    // The file-manager row stored with the Windows seed runs xdg-open off Windows.
    ['Linux x86_64', '/w/demo', { ...vscode, id: 'explorer', command: 'explorer "{path}"' }, "Start-Process xdg-open '/w/demo'"],
  ])('opens the project on %s in the IDE: %j', async (platform, path, ide, text) => {
    const { pm, shell, log } = setup({ platform, files: { [`${path}/package.json`]: '{}' } })
    shell.on(/^Start-Process/, () => ({}))
    await pm.openInIde({ name: 'demo', path }, ide)
    expect(shell.calls).toEqual([{ text, cwd: undefined, streamed: false }])
    expect(log.lines).toEqual(['info 已打开: demo'])
  })

  it.each([
    ['openInIde', (pm: ProjectManager) => pm.openInIde({ name: 'demo', path: '/p' }, vscode), /^Start-Process code '\/p'$/, undefined, '打开失败'],
    ['installPlugin', (pm: ProjectManager) => pm.installPlugin('/p', opencv), new RegExp(`^npm install '${opencv}@latest' '--registry=${REG}'$`), '/p', '安装失败'],
    ['uninstallPlugin', (pm: ProjectManager) => pm.uninstallPlugin('/p', opencv), new RegExp(`^npm uninstall '${opencv}'$`), '/p', '卸载失败'],
  ])('%s runs one command, logs nothing of it, and fails with its output', async (_, run, text, cwd, fallback) => {
    for (const [answer, message] of [
      [{}, null],
      [{ code: 1, stderr: 'err', stdout: 'out' }, 'err'],
      [{ code: 1, stdout: 'out' }, 'out'],
      [{ code: 1 }, fallback],
    ] as const) {
      const { pm, shell, log } = setup({ files: { '/p/package.json': '{}' } })
      shell.on(/./, () => answer)
      if (message === null) await run(pm)
      else await expect(run(pm)).rejects.toMatchObject({ message })
      expect(shell.calls).toHaveLength(1)
      expect(shell.calls[0]).toMatchObject({ cwd, streamed: false })
      expect(shell.calls[0].text).toMatch(text)
      expect(log.lines.filter((l) => l.includes('执行') || l.includes('stderr'))).toEqual([])
    }
  })

  it('says which program is missing, and runs nothing in a folder that is gone or for a crafted name', async () => {
    const { pm, shell } = setup({ files: { '/p/package.json': '{}' } })
    shell.on(/^Start-Process/, () => ({ code: 1, stderr: 'Start-Process : This command cannot be run due to the error: The system cannot find the file specified.' }))
    const cursor = { id: 'ide_1', name: 'Cursor', command: 'cursor --new-window "{path}"', isDefault: false }
    await expect(pm.openInIde({ name: 'demo', path: '/p' }, cursor)).rejects.toMatchObject({ summary: '找不到程序 cursor' })
    shell.calls.length = 0
    await expect(pm.openInIde({ name: 'gone', path: '/gone' }, vscode)).rejects.toThrow('项目目录不存在: /gone')
    await expect(pm.installPlugin('/gone', opencv)).rejects.toThrow('项目目录不存在: /gone')
    await expect(pm.uninstallPlugin('/gone', opencv)).rejects.toThrow('项目目录不存在: /gone')
    const crafted = `${opencv} --registry=http://203.0.113.9/`
    await expect(pm.installPlugin('/p', crafted)).rejects.toThrow('无效的插件包名')
    await expect(pm.uninstallPlugin('/p', crafted)).rejects.toThrow('无效的插件包名')
    expect(shell.calls).toEqual([])
  })
})

describe('ProjectManager APK build', () => {
  const fields = { iconPath: '/i.png', packageName: 'com.x', appName: "it's", uid: '1', account: 'a' }

  function buildSetup(packOut: { stdout?: string; stderr?: string; code?: number }, install = 'changed 1 package') {
    const s = setup({ files: { '/p/package.json': '{}' } })
    s.shell
      .on(/npm run build/, () => ({ lines: [['building', 'stdout'], ['data not found', 'lost'], ['careful', 'stderr']] }))
      .on(/npm install -g/, () => ({ stdout: install, stderr: 'npm warn using --force' }))
      .on(/apk-packer --help/, () => ({ stdout: 'usage' }))
      .on(/apk-packer 'build'/, () => packOut)
    return s
  }

  it('saves the settings, builds, brings the packer up to date and packs', async () => {
    const { pm, fs, shell, log } = buildSetup({ stderr: 'APK: /out/app.apk\n' })
    expect(await pm.buildProject('/p', fields)).toBe('/out/app.apk')
    expect(shell.calls.map((c) => [c.text.split(' ').slice(0, 3).join(' '), c.cwd, c.streamed])).toEqual([
      ['npm run build', '/p', true],
      ["npm install -g", undefined, true],
      ['apk-packer --help', undefined, false],
      ["apk-packer 'build' '--project'", undefined, true],
    ])
    expect(shell.calls[1].text).toBe(`npm install -g '@tavrin/tavrin-plugin-apk-packer-linux@latest' '--registry=${REG}' --force`)
    const saved = JSON.parse(fs.files.get('/p/.tavrin/build-config.json')!)
    expect(Object.keys(saved)).toEqual(['iconPath', 'packageName', 'appName', 'uid', 'account', 'lastBuildTime'])
    expect(saved.lastBuildTime).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/)
    expect(log.lines).toEqual(
      expect.arrayContaining([
        'info building',
        'warn 部分输出未能送达，日志中缺少一段输出: data not found',
        'warn careful',
        'info apk-packer 已升级到最新版本',
        'info 打包完成: /out/app.apk',
      ]),
    )
  })

  it.each([
    ['up to date, audited 1 package', 'info apk-packer 已是最新版本'],
    ['added 1 package', 'info apk-packer 已升级到最新版本'],
    ['done', 'info apk-packer 安装/升级完成'],
  ])('logs the packer install %j as %j', async (out, line) => {
    const { pm, log } = buildSetup({}, out)
    await pm.ensureApkPackerInstalled()
    expect(log.lines).toContain(line)
  })

  it.each([
    [{ stdout: 'APK: /x.APK' }, 'APK 打包完成，但未解析到产物路径: APK: /x.APK'],
    [{ code: 2, stderr: 'bad icon' }, 'APK 打包失败: bad icon'],
    [{ code: 2 }, 'APK 打包失败: 退出码 2'],
  ])('fails the pack %j with %j, the settings already stored', async (out, message) => {
    const { pm, fs } = buildSetup(out)
    await expect(pm.buildProject('/p', fields)).rejects.toThrow(message)
    expect(fs.files.has('/p/.tavrin/build-config.json')).toBe(true)
  })

  it.each([
    [/npm run build/, '前端编译失败: 退出码 1'],
    [/npm install -g/, 'apk-packer 安装/升级失败: 退出码 1'],
    [/apk-packer --help/, 'apk-packer 安装后校验失败: 退出码 1'],
  ])('a silent failure of %s still says what failed: %j', async (stage, message) => {
    const { pm, shell } = buildSetup({ stderr: 'APK: /out/app.apk\n' })
    shell.on(stage, () => ({ code: 1 }))
    await expect(pm.buildProject('/p', fields)).rejects.toMatchObject({ message })
  })

  const REFUSED = 'npm error code ECONNREFUSED\nnpm error syscall connect'
  it.each([
    [/npm install -g/, { code: 1, stderr: REFUSED }, `apk-packer 安装/升级失败: ${REFUSED}`, '无法连接包仓库（ECONNREFUSED）'],
    [
      /apk-packer --help/,
      { code: 1, stderr: 'tavrin-ps: 无法运行 apk-packer: No such file or directory\n' },
      'apk-packer 安装后校验失败: tavrin-ps: 无法运行 apk-packer: No such file or directory\n',
      '找不到程序 apk-packer',
    ],
    [/apk-packer 'build'/, { code: 3, stdout: 'packing\nicon too small\n' }, 'APK 打包失败: packing\nicon too small\n', 'APK 打包失败: icon too small'],
    [/apk-packer 'build'/, { stdout: 'done\nno path here\n' }, 'APK 打包完成，但未解析到产物路径: done\nno path here\n', 'APK 打包完成，但未解析到产物路径: no path here'],
  ])('a failure of %s keeps its whole output and says it in one line', async (stage, answer, message, summary) => {
    const { pm, shell } = buildSetup({ stderr: 'APK: /out/app.apk\n' })
    shell.on(stage, () => answer)
    await expect(pm.buildProject('/p', fields)).rejects.toMatchObject({ message, summary })
  })

  it('takes a stored field only when it is a text', async () => {
    const { pm, fs } = setup({ files: { '/p/.tavrin/build-config.json': '{"iconPath": 5, "packageName": "com.a", "appName": null, "uid": ["1"]}' } })
    expect(buildFormFrom(await pm.getBuildConfig('/p'), 'demo')).toEqual({
      iconPath: '',
      packageName: 'com.a',
      appName: 'demo',
      uid: '',
      account: '',
    })
    fs.put('/p/.tavrin/build-config.json', '[1]')
    expect(await pm.getBuildConfig('/p')).toBeNull()
    expect(buildFormFrom(null, 'demo').appName).toBe('demo')
  })
})

describe('ProjectManager creation and import', () => {
  const template = {
    'package.json': JSON.stringify({ name: 'template', version: '0.0.1', scripts: { build: 'node build.js' }, dependencies: { '@tavrin/tavlink': '^1.0.0' } }),
    _npmrc: '@tavrin:registry=http://template/\n',
    _gitignore: 'node_modules\n',
    'src/main.js': 'main',
  }

  function createSetup(platform?: string, finalInstall: { code?: number; stderr?: string; stdout?: string } = {}) {
    const s = setup({ platform })
    s.shell
      .on(/npm install '@tavrin\/tavrin_sdk@latest' '@tavrin\/tavlink'/, ({ cwd }) => {
        const json = JSON.parse(s.fs.files.get(`${cwd}/package.json`)!)
        json.dependencies = { '@tavrin/tavlink': '^1.0.0', '@tavrin/tavrin_sdk': '^1.2.0' }
        s.fs.put(`${cwd}/package.json`, JSON.stringify(json, null, 2))
        for (const [name, text] of Object.entries(template))
          s.fs.put(`${cwd}/node_modules/@tavrin/tavrin_sdk/template/${name}`, text)
        return {}
      })
      .on(/^npm install$/, () => finalInstall)
    return s
  }

  it('creates in order and keeps the SDK in the merged package file', async () => {
    const { pm, fs, shell } = createSetup()
    await pm.init()
    const { record, installWarning } = await pm.createProject('My Demo  App', '/w')
    expect(installWarning).toBeNull()
    expect(record).toMatchObject({ name: 'my-demo-app', path: '/w/my-demo-app', sdkVersion: '1.2.0' })
    expect(record.latestVersion).toBeUndefined()
    expect(pm.projects[0]).toBe(record)
    const d = '/w/my-demo-app'
    const writes = fs.ops.filter((o) => !o.startsWith('read'))
    expect(writes.slice(0, 3)).toEqual([`mkdir ${d}`, `write ${d}/.npmrc`, `write ${d}/package.json`])
    expect(writes.slice(-6)).toEqual([
      `write ${d}/.npmrc`,
      `remove ${d}/_npmrc`,
      `write ${d}/.gitignore`,
      `remove ${d}/_gitignore`,
      `write ${d}/package.json`,
      `mkdir ${d}/public`,
    ])
    expect(shell.calls.map((c) => [c.text, c.cwd])).toEqual([
      ["npm install '@tavrin/tavrin_sdk@latest' '@tavrin/tavlink'", d],
      ['npm install', d],
    ])
    expect(JSON.parse(fs.files.get(`${d}/package.json`)!)).toEqual({
      name: 'my-demo-app',
      version: '0.0.1',
      scripts: { build: 'node build.js' },
      dependencies: { '@tavrin/tavlink': '^1.0.0', '@tavrin/tavrin_sdk': '^1.2.0' },
    })
    expect(Object.keys(JSON.parse(fs.files.get(`${d}/package.json`)!))[0]).toBe('name')
    expect(fs.files.get(`${d}/.npmrc`)).toBe('@tavrin:registry=http://template/\n')
    expect(fs.files.has(`${d}/_npmrc`)).toBe(false)
    expect(fs.files.get(`${d}/src/main.js`)).toBe('main')
  })

  it('keeps the record and warns when the final install fails', async () => {
    const { pm, log } = createSetup(undefined, { code: 1, stderr: 'E'.repeat(400) })
    await pm.init()
    const { record, installWarning } = await pm.createProject('a', '/w')
    expect(installWarning?.summary).toBe('E'.repeat(400))
    expect(installWarning?.message).toBe(installWarning?.summary)
    expect(pm.projects).toEqual([record])
    expect(log.lines.at(-1)).toBe('info 项目创建成功: a')
  })

  const NPM_404 = 'npm warn old lockfile\nnpm error code E404\nnpm error 404 Not Found - GET http://r/x'
  it.each([
    [{ code: 1, stderr: NPM_404 }, `SDK 安装失败: ${NPM_404}`, '包仓库中找不到该包（E404）'],
    [{ code: 1, stderr: 'npm error code E500' }, 'SDK 安装失败: npm error code E500', 'SDK 安装失败: npm error code E500'],
    [{ code: 1, stdout: 'out only' }, 'SDK 安装失败: out only', 'SDK 安装失败: out only'],
    [{ code: 3 }, 'SDK 安装失败: 退出码 3', 'SDK 安装失败: 退出码 3'],
  ])('fails a failed SDK install %j with its whole output and one line of it', async (answer, message, summary) => {
    const { pm, shell } = setup()
    shell.on(/npm install/, () => answer)
    await pm.init()
    const failure = await pm.createProject('a', '/w').catch((e: unknown) => e)
    expect(failure).toMatchObject({ message, summary })
    expect(pm.projects).toEqual([])
  })

  it('refuses before touching the disk', async () => {
    const { pm, fs, shell } = createSetup()
    await pm.init()
    await pm.importProject('/w/listed')
    fs.put('/w/full/keep.txt', 'mine')
    const before = fs.ops.length
    for (const [name, message] of [
      ['listed', '该项目已在列表中'],
      ['.', '项目名称不能是'],
      ['..', '项目名称不能是'],
      ['a/b', '项目名称不能是'],
      ['a\\b', '项目名称不能是'],
      ['full', '目标文件夹不为空: /w/full'],
    ]) {
      await expect(pm.createProject(name, '/w'), name).rejects.toThrow(message)
    }
    await expect(pm.createProject('full', '/w', async () => false)).rejects.toBeInstanceOf(CreationCancelled)
    expect(fs.ops.slice(before).filter((o) => !o.startsWith('read'))).toEqual([])
    expect(shell.calls).toEqual([])
    const asked: string[] = []
    await pm.createProject('full', '/w', async (dir) => (asked.push(dir), true))
    expect(asked).toEqual(['/w/full'])
    expect(fs.files.get('/w/full/keep.txt')).toBe('mine')
  })

  it.each([
    ['ne/projects', 'Linux x86_64', false],
    ['./projects', 'Linux x86_64', false],
    ['~/projects', 'Linux x86_64', false],
    ['C:\\work', 'Linux x86_64', false],
    ['/w', 'Linux x86_64', true],
    ['C:\\work', 'Win32', true],
    ['\\\\server\\share', 'Win32', true],
    ['C:work', 'Win32', false],
    ['/w', 'Win32', false],
  ])('a target %j on %s is taken: %s', async (target, platform, taken) => {
    const { pm, fs, shell, sql } = createSetup(platform)
    await pm.init()
    const made = fs.ops.length
    const create = pm.createProject('demo', target)
    const imported = pm.importProject(`${target}/old`)
    if (taken) {
      await expect(create).resolves.toMatchObject({ record: { path: `${target}/demo` } })
      await expect(imported).resolves.toMatchObject({ path: `${target}/old` })
      expect(sql.projects).toHaveLength(2)
    } else {
      await expect(create).rejects.toThrow(new RegExp(`^请选择绝对路径: ${target.replace(/[\\.]/g, '\\$&')}$`))
      await expect(imported).rejects.toThrow('请选择绝对路径: ')
      expect(fs.ops.slice(made).filter((o) => !o.startsWith('read'))).toEqual([])
      expect(shell.calls).toEqual([])
      expect(sql.projects).toEqual([])
    }
  })

  it.each([
    ['C:\\work\\demo', 'Win32', 'demo'],
    ['/work/C:\\demo', 'Linux x86_64', 'C:\\demo'],
    ['/work/demo/', 'Linux x86_64', 'unknown'],
    ['/work/named', 'Linux x86_64', 'from-package'],
  ])('imports %j on %s as %j', async (folder, platform, name) => {
    const { pm, log } = setup({ platform, files: { '/work/named/package.json': JSON.stringify({ name: 'from-package', dependencies: { '@tavrin/tavrin_sdk': '^1.0.0' } }) } })
    await pm.init()
    const record = await pm.importProject(folder)
    expect(record.name).toBe(name)
    expect(log.lines.includes('warn 未检测到 SDK，可能不是 Tavrin 项目')).toBe(name !== 'from-package')
    await expect(pm.importProject(folder)).rejects.toThrow('该项目已在列表中')
  })
})
