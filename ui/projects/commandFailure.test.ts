import { describe, expect, it } from 'vitest'
import { CommandFailed, firstErrorLine, oneLineText } from './commandFailure'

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
    ['an npm line without a code', '前端编译失败: ', 'building...\nnpm error Lifecycle script `build` failed with error:\nnpm error code 1', undefined, '前端编译失败: npm error Lifecycle script `build` failed with error:'],
    // Any other program: the last line that is no warning says what failed.
    ['output that is no npm output', 'APK 打包失败: ', '\n  packing  \n  bad icon  \n', undefined, 'APK 打包失败: bad icon'],
    ['the packer warns first and then fails', 'APK 打包失败: ', PACKER_SIGNING, undefined, 'APK 打包失败: 签名失败: 找不到签名文件 /w/demo/debug.keystore'],
    ['warnings after the failure', '前端编译失败: ', 'vite v5.4.0 building for production...\nerror during build: Could not resolve "./main.ts"\nWARN  1 file skipped\nnpm warn exec done', undefined, '前端编译失败: error during build: Could not resolve "./main.ts"'],
    // The three warning forms as they are written; other words and cases are no warning.
    ['"Warning:" is no warning', '', 'Warning: the icon is small\nwarning: debug key', undefined, 'Warning: the icon is small'],
    ['only warnings: the last of them', '', 'warning: a\nwarning: b\n', undefined, 'warning: b'],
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

describe('firstErrorLine', () => {
  it.each([
    ['npm error line after warnings', REFUSED, 'npm error code ECONNREFUSED'],
    ['older npm', 'npm ERR! code E404\nnpm ERR! 404 Not Found', 'npm ERR! code E404'],
    ['no npm line: the first non-empty one', '\n  powershell: not found  \nmore', 'powershell: not found'],
    ['a bare "npm error" is no error line', 'npm error\nnpm error code E500', 'npm error code E500'],
    ['nothing', ' \n ', ''],
  ])('%s', (_, output, line) => {
    expect(firstErrorLine(output)).toBe(line)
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
