import { describe, expect, it } from 'vitest'
import { CommandFailed, failureLine, oneLineText } from './commandFailure'

const npm = (...lines: string[]) => lines.map((l) => `npm error ${l}`).join('\n')
const oldNpm = (...lines: string[]) => lines.map((l) => `npm ERR! ${l}`).join('\n')

// npm 11's own output, as it prints it on stderr.
const REFUSED = [
  'npm warn config production Use `--omit=dev` instead.',
  'npm error code ECONNREFUSED',
  'npm error syscall connect',
  'npm error errno ECONNREFUSED',
  'npm error FetchError: request to http://127.0.0.31:48731/@tavrin%2ftavrin_sdk failed, reason: connect ECONNREFUSED 127.0.0.31:48731',
  'npm error     at ClientRequest.<anonymous> (/usr/lib/node_modules/npm/node_modules/minipass-fetch/lib/index.js:130:14)',
  "npm error   code: 'ECONNREFUSED',",
  'npm error }',
  "npm error If you are behind a proxy, please make sure that the 'proxy' config is set properly.  See: 'npm help config'",
].join('\r\n')

const NOT_FOUND_11 = npm(
  'code E404',
  '404 Not Found - GET http://127.0.0.31:48731/@tavrin%2ftavrin-plugin-nope - not found',
  '404',
  "404  The requested resource '@tavrin/tavrin-plugin-nope@latest' could not be found or you do not have permission to access it.",
  '404',
  '404 Note that you can also install from a',
)

// The packer's own output when it cannot sign: a warning first, the failure after it.
const PACKER_SIGNING = [
  'warning: using the debug signing key',
  '打包 演示 (com.example.demo)',
  '  签名失败: 找不到签名文件 /w/demo/debug.keystore  ',
  '',
].join('\r\n')

// `vite build` failing, as vite 4 writes it on stderr: its warning, then the error with its stack.
const VITE_4 = [
  '[vite]: Rollup failed to resolve import "x" from "src/main.ts".',
  'This is most likely unintended because it can break your application at runtime.',
  'If you do want to externalize this module explicitly add it to',
  '`build.rollupOptions.external`',
  'error during build:',
  'Error: [vite]: Rollup failed to resolve import "x" from "src/main.ts".',
  'This is most likely unintended because it can break your application at runtime.',
  'If you do want to externalize this module explicitly add it to',
  '`build.rollupOptions.external`',
  '    at viteWarn (file:///w/demo/node_modules/vite/dist/node/chunks/dep-bb8a8339.js:48142:27)',
  '    at onRollupWarning (file:///w/demo/node_modules/vite/dist/node/chunks/dep-bb8a8339.js:48171:9)',
  '    at file:///w/demo/node_modules/rollup/dist/es/shared/node-entry.js:24194:13',
].join('\n')

// The same as vite 5 writes it: the message without the error's name.
const VITE_5 = [
  'x Build failed in 31ms',
  'error during build:',
  '[vite]: Rollup failed to resolve import "x" from "/w/demo/src/main.ts".',
  'This is most likely unintended because it can break your application at runtime.',
  'If you do want to externalize this module explicitly add it to',
  '`build.rollupOptions.external`',
  '    at viteWarn (file:///w/demo/node_modules/vite/dist/node/chunks/dep-BWSbWtLw.js:65839:17)',
  '    at onwarn (file:///w/demo/node_modules/@vitejs/plugin-vue/dist/index.mjs:1686:9)',
].join('\n')

// Vite 8, indented and ending in the error's fields, run by npm 11 in a workspace.
const VITE_8_IN_NPM_11 = [
  '✗ Build failed in 277ms',
  'error during build:',
  '  Build failed with 1 error:',
  '  ',
  '  Error: [vite]: Rolldown failed to resolve import "x" from "/w/demo/src/main.ts".',
  '  This is most likely unintended because it can break your application at runtime.',
  '  If you do want to externalize this module explicitly add it to',
  '  `build.rolldownOptions.external`',
  '      at viteLog (file:///w/demo/node_modules/vite/dist/node/chunks/node.js:35698:57)',
  '      at async CAC.<anonymous> (file:///w/demo/node_modules/vite/dist/node/cli.js:1045:3) {',
  '    errors: [Getter/Setter]',
  '  }',
  'npm error Lifecycle script `build` failed with error:',
  'npm error code 1',
  'npm error path /w/demo',
  'npm error workspace demo@1.0.0',
  'npm error location /w/demo',
  'npm error command failed',
  'npm error command sh -c vite build',
].join('\n')

// An exception that a build script does not catch, as Node 20 prints it.
const NODE_EXCEPTION = [
  '/app/build.js:3',
  "  throw new Error('boom')",
  '  ^',
  '',
  'Error: boom',
  '    at Object.<anonymous> (/app/build.js:3:9)',
  '    at Module._compile (node:internal/modules/cjs/loader:1521:14)',
  '    at node:internal/main/run_main_module:28:49',
  '',
  'Node.js v20.20.2',
].join('\n')

// A module that is not there: the files that required it, the trace, then the error's fields.
const NODE_MISSING_MODULE = [
  'node:internal/modules/cjs/loader:1210',
  '  throw err;',
  '  ^',
  '',
  "Error: Cannot find module 'apk-icons'",
  'Require stack:',
  '- /w/demo/build.js',
  '    at Module._resolveFilename (node:internal/modules/cjs/loader:1207:15)',
  '    at Object.<anonymous> (/w/demo/build.js:1:1)',
  '    at node:internal/main/run_main_module:28:49 {',
  "  code: 'MODULE_NOT_FOUND',",
  "  requireStack: [ '/w/demo/build.js' ]",
  '}',
  '',
  'Node.js v20.20.2',
].join('\n')

// npm reporting that a script failed, in the forms of npm 10 and 11, 7 to 9, and 6.
const NPM_10_LIFECYCLE = [
  'npm warn config production Use `--omit=dev` instead.',
  "src/main.ts(3,7): error TS2322: Type 'string' is not assignable to type 'number'.",
  'npm error code 2',
  'npm error path /w/demo',
  'npm error command failed',
  'npm error command sh -c tsc && vite build',
  'npm error A complete log of this run can be found in: /root/.npm/_logs/2025-01-01T00_00_00_000Z-debug-0.log',
].join('\n')
const NPM_9_LIFECYCLE = [
  'sh: 1: vite: not found',
  'npm ERR! code 127',
  'npm ERR! path /w/demo',
  'npm ERR! command failed',
  'npm ERR! command sh -c vite build',
  '',
  'npm ERR! A complete log of this run can be found in:',
  'npm ERR!     /root/.npm/_logs/2024-05-01T08_00_00_000Z-debug-0.log',
].join('\n')
const NPM_6_LIFECYCLE = [
  "Error: ENOENT: no such file or directory, open '/w/demo/icon.png'",
  'npm WARN lifecycle The node binary used for scripts is /usr/bin/node but npm is using /usr/local/bin/node itself.',
  'npm ERR! code ELIFECYCLE',
  'npm ERR! errno 1',
  'npm ERR! demo@1.0.0 build: `node build.js`',
  'npm ERR! Exit status 1',
  'npm ERR!',
  'npm ERR! Failed at the demo@1.0.0 build script.',
  'npm ERR! This is probably not a problem with npm. There is likely additional logging output above.',
  '',
  'npm ERR! A complete log of this run can be found in:',
  'npm ERR!     /root/.npm/_logs/2019-06-01T00_00_00_000Z-debug.log',
].join('\n')

// A Gradle build that fails: what went wrong, the advice, the summary.
const GRADLE = [
  'FAILURE: Build failed with an exception.',
  '',
  '* What went wrong:',
  "Execution failed for task ':app:validateSigningDebug'.",
  "> Keystore file '/w/demo/debug.keystore' not found for signing config 'debug'.",
  '',
  '* Try:',
  '> Run with --stacktrace option to get the stack trace.',
  '> Run with --info or --debug option to get more log output.',
  '',
  'BUILD FAILED in 3s',
].join('\n')

describe('a failed command in one line', () => {
  it.each([
    ['connection refused', 'SDK 安装失败: ', REFUSED, undefined, '无法连接包仓库（ECONNREFUSED）'],
    [
      'no answer from the name server',
      '',
      npm('code EAI_AGAIN', 'syscall getaddrinfo', 'errno EAI_AGAIN', 'request to https://registry.tavrin.example/x failed, reason: getaddrinfo EAI_AGAIN registry.tavrin.example'),
      undefined,
      '无法解析包仓库的域名（EAI_AGAIN）',
    ],
    [
      'an unknown host',
      '',
      npm('code ENOTFOUND', 'syscall getaddrinfo', 'errno ENOTFOUND', 'network This is a problem related to network connectivity.'),
      undefined,
      '找不到包仓库的域名（ENOTFOUND）',
    ],
    ['a timeout', '', npm('code ETIMEDOUT', 'errno ETIMEDOUT', 'network request to http://127.0.0.31/x failed, reason: connect ETIMEDOUT'), undefined, '连接包仓库超时（ETIMEDOUT）'],
    ['a reset', '', npm('code ECONNRESET', 'network aborted'), undefined, '与包仓库的连接被断开（ECONNRESET）'],
    ['npm 11 names what it could not find', '', NOT_FOUND_11, undefined, '包仓库中找不到 @tavrin/tavrin-plugin-nope@latest（E404）'],
    ['older npm names it too', '', oldNpm('code E404', "404  '@tavrin/tavrin_sdk@9.9.9' is not in this registry."), undefined, '包仓库中找不到 @tavrin/tavrin_sdk@9.9.9（E404）'],
    ['a 404 that names nothing', '', npm('code E404', '404 Not Found - GET http://127.0.0.31/x'), undefined, '包仓库中找不到该包（E404）'],
    ['authentication', '', npm('code E401', '401 Unauthorized - GET http://127.0.0.31/x - authentication required'), undefined, '包仓库要求身份验证（E401）'],
    ['forbidden', '', npm('code E403', '403 403 Forbidden - GET http://127.0.0.31/x'), undefined, '包仓库拒绝访问（E403）'],
    ['a bad download', '', npm('code EINTEGRITY', 'sha512-AAAA integrity checksum failed when using sha512: wanted sha512-AAAA but got sha512-BBBB. (1024 bytes)'), undefined, '下载的包校验失败（EINTEGRITY）'],
    // The numeric errno line must not hide the code line.
    ['no permission', '', npm('code EACCES', 'syscall mkdir', 'errno -13', "Error: EACCES: permission denied, mkdir '/usr/lib/node_modules/@tavrin'"), undefined, '没有权限访问文件（EACCES）'],
    ['a locked file', '', npm('code EPERM', 'syscall rename', 'errno -4048', 'Error: EPERM: operation not permitted, rename'), undefined, '文件操作不被允许（EPERM）'],
    ['a full disk', '', npm('code ENOSPC', 'syscall write', 'errno -28', 'nospc There appears to be insufficient space on your system to finish.'), undefined, '磁盘空间不足（ENOSPC）'],
    ['only an errno line', '', oldNpm('errno ECONNRESET', 'network aborted'), undefined, '与包仓库的连接被断开（ECONNRESET）'],
    // Codes without words keep the step and npm's own line.
    ['a code without words', 'SDK 安装失败: ', npm('code E503', '503 Service Unavailable - GET http://127.0.0.31/x'), undefined, 'SDK 安装失败: npm error code E503'],
    // A script that npm ran: npm's report says only that it failed; the script's own line says what.
    ['npm 10 after a script\'s error', '前端编译失败: ', NPM_10_LIFECYCLE, undefined, "前端编译失败: src/main.ts(3,7): error TS2322: Type 'string' is not assignable to type 'number'."],
    ['npm 9 after a missing program', '前端编译失败: ', NPM_9_LIFECYCLE, undefined, '前端编译失败: sh: 1: vite: not found'],
    ['npm 6 after a script\'s error', '前端编译失败: ', NPM_6_LIFECYCLE, undefined, "前端编译失败: Error: ENOENT: no such file or directory, open '/w/demo/icon.png'"],
    ['yarn after a script\'s error', '前端编译失败: ', 'src/App.vue: Unexpected token (3:1)\nerror Command failed with exit code 1.\ninfo Visit https://yarnpkg.com/en/docs/cli/run for documentation about this command.', undefined, '前端编译失败: src/App.vue: Unexpected token (3:1)'],
    ['pnpm after a script\'s error', '前端编译失败: ', 'src/App.vue: Unexpected token (3:1)\n ELIFECYCLE  Command failed with exit code 1.', undefined, '前端编译失败: src/App.vue: Unexpected token (3:1)'],
    // Output that ends in a trace: the error line, not the frames or the summary after them.
    ['vite 4 cannot resolve an import', '前端编译失败: ', VITE_4, undefined, '前端编译失败: Error: [vite]: Rollup failed to resolve import "x" from "src/main.ts".'],
    ['vite 5 cannot resolve an import', '前端编译失败: ', VITE_5, undefined, '前端编译失败: [vite]: Rollup failed to resolve import "x" from "/w/demo/src/main.ts".'],
    ['vite 8 under npm 11', '前端编译失败: ', VITE_8_IN_NPM_11, undefined, '前端编译失败: Error: [vite]: Rolldown failed to resolve import "x" from "/w/demo/src/main.ts".'],
    ['an exception in a build script', '前端编译失败: ', NODE_EXCEPTION, undefined, '前端编译失败: Error: boom'],
    ['a module that is not there', '前端编译失败: ', NODE_MISSING_MODULE, undefined, "前端编译失败: Error: Cannot find module 'apk-icons'"],
    ['a trace under progress lines', 'APK 打包失败: ', 'packing demo\nTypeError: config.icon is not a function\n    at pack (/w/demo/pack.js:12:5)', undefined, 'APK 打包失败: TypeError: config.icon is not a function'],
    ['Gradle: what went wrong, not its summary', 'APK 打包失败: ', GRADLE, undefined, "APK 打包失败: Execution failed for task ':app:validateSigningDebug'."],
    // Any other program: the last line that is no warning says what failed.
    ['output that is no npm output', 'APK 打包失败: ', '\n  packing  \n  bad icon  \n', undefined, 'APK 打包失败: bad icon'],
    ['the packer warns first and then fails', 'APK 打包失败: ', PACKER_SIGNING, undefined, 'APK 打包失败: 签名失败: 找不到签名文件 /w/demo/debug.keystore'],
    ['warnings after the failure', '前端编译失败: ', 'vite v5.4.0 building for production...\nerror during build: Could not resolve "./main.ts"\nWARN  1 file skipped\nnpm warn exec done', undefined, '前端编译失败: error during build: Could not resolve "./main.ts"'],
    // Warnings in any case: "warning:", "Warning:", "WARN", "npm WARN".
    ['warnings in any case', '', 'Warning: the icon is small\nicon.png: 尺寸不对\nwarning: debug key\nWARN 1 file skipped\nnpm WARN deprecated x@1.0.0', undefined, 'icon.png: 尺寸不对'],
    ['only warnings: the last of them', '', 'Warning: a\nwarning: b\n', undefined, 'warning: b'],
    // A missing program, as the stand-in and PowerShell say it.
    ['the stand-in cannot start it', '', 'tavrin-ps: 无法启动 code: No such file or directory\n', 'code', '找不到程序 code'],
    ['the stand-in cannot run it', 'apk-packer 安装后校验失败: ', 'tavrin-ps: 无法运行 apk-packer: No such file or directory', undefined, '找不到程序 apk-packer'],
    [
      'PowerShell does not know the name',
      '',
      "npm : The term 'npm' is not recognized as the name of a cmdlet, function, script file, or operable program.\r\nAt line:1 char:1",
      undefined,
      '找不到程序 npm',
    ],
    ['PowerShell in Chinese', '', 'npm : 无法将“npm”项识别为 cmdlet、函数、脚本文件或可运行程序的名称。', undefined, '找不到程序 npm'],
    [
      'Start-Process names no program: the caller does',
      '',
      'Start-Process : This command cannot be run due to the error: The system cannot find the file specified.\r\nAt line:1 char:1',
      'cursor',
      '找不到程序 cursor',
    ],
    ['the same in Chinese', '', 'Start-Process : 由于出现以下错误，无法运行此命令: 系统找不到指定的文件。', 'idea', '找不到程序 idea'],
    ['PowerShell 7 names it', '', "Start-Process: This command cannot be run due to the error: An error occurred trying to start process 'code' with working directory '/w'. No such file or directory.", 'x', '找不到程序 code'],
    // A file that is missing is no missing program, even where one is named.
    ['a missing file', '', 'open /w/icon.png: No such file or directory', 'code', 'open /w/icon.png: No such file or directory'],
    ['without a program, that line stays', '打开失败: ', 'Start-Process : This command cannot be run due to the error: The system cannot find the file specified.', undefined, '打开失败: Start-Process : This command cannot be run due to the error: The system cannot find the file specified.'],
  ])('%s', (_, step, output, program, summary) => {
    const failure = new CommandFailed(step, output, program)
    expect(failure.message).toBe(step + output)
    expect(failure.summary).toBe(summary)
    expect(oneLineText(failure, failure.message)).toBe(summary)
  })
})

describe('failureLine', () => {
  it.each([
    ['npm error line after warnings', REFUSED, 'npm error code ECONNREFUSED'],
    ['older npm', 'npm ERR! code E404\nnpm ERR! 404 Not Found', 'npm ERR! code E404'],
    ['a bare "npm error" is no error line', 'npm error\nnpm error code E500', 'npm error code E500'],
    // Lines that look like npm's report but are a program's own.
    ['"command" and "path" without npm\'s prefix', 'path /w/demo/icon.png is not a file\ncommand failed', 'command failed'],
    ['a frame needs its indent or its location', 'at least one icon is needed', 'at least one icon is needed'],
    ['a list under the error', 'Error: 2 files missing\n- ./icon.png\n- ./splash.png', 'Error: 2 files missing'],
    ['nothing but summaries: the last of them', 'npm ERR! code 1\nnpm ERR! command failed', 'npm ERR! command failed'],
    ['nothing', ' \n ', ''],
  ])('%s', (_, output, line) => {
    expect(failureLine(output)).toBe(line)
  })
})

describe('any other failure in one line', () => {
  it.each([
    ['a database error', 'UNIQUE constraint failed\n  at db', 'UNIQUE constraint failed'],
    ['a text that holds npm output', `SDK 安装失败: ${REFUSED}`, '无法连接包仓库（ECONNREFUSED）'],
    // "No such file" alone names no program: it is a file the host could not open.
    ['a missing file', 'failed to open file at path: /w/package.json: No such file or directory', 'failed to open file at path: /w/package.json: No such file or directory'],
  ])('%s', (_, text, line) => {
    expect(oneLineText(new Error(text), text)).toBe(line)
  })
})
