import { describe, expect, it } from 'vitest'
import { recordingToasts } from '@ui/shell/testing/recordingToasts'
import { CommandFailed } from './commandFailure'
import { failureReport } from './failureReport'
import { FakeLog } from './testing/fakes'

const REFUSED = 'npm error code ECONNREFUSED\nnpm error syscall connect\nnpm error errno ECONNREFUSED'

describe('a failure on the project page', () => {
  it.each([
    [
      'npm in words, its whole output logged',
      'error',
      '创建失败: ',
      new CommandFailed('SDK 安装失败: ', REFUSED),
      'error 创建失败: 无法连接包仓库（ECONNREFUSED）',
      `error 创建失败: SDK 安装失败: ${REFUSED}`,
    ],
    [
      'a missing program',
      'error',
      '打开失败: ',
      new CommandFailed('', 'tavrin-ps: 无法启动 code: No such file or directory\n', 'code'),
      'error 打开失败: 找不到程序 code',
      'error 打开失败: tavrin-ps: 无法启动 code: No such file or directory\n',
    ],
    [
      'a warning keeps its own words before the cause',
      'warning',
      '项目已创建，但依赖安装失败: ',
      new CommandFailed('', `npm warn x\n${REFUSED}`),
      'warning 项目已创建，但依赖安装失败: 无法连接包仓库（ECONNREFUSED）',
      `warn 项目已创建，但依赖安装失败: npm warn x\n${REFUSED}`,
    ],
    [
      "the packer's failure, not its warning",
      'error',
      '打包失败: ',
      new CommandFailed('APK 打包失败: ', 'warning: using the debug signing key\n签名失败: 找不到签名文件 debug.keystore\n'),
      'error 打包失败: APK 打包失败: 签名失败: 找不到签名文件 debug.keystore',
      'error 打包失败: APK 打包失败: warning: using the debug signing key\n签名失败: 找不到签名文件 debug.keystore\n',
    ],
    [
      'any other error in one line',
      'error',
      '添加失败: ',
      new Error('UNIQUE constraint failed: ide_configs.id\n  at execute'),
      'error 添加失败: UNIQUE constraint failed: ide_configs.id',
      'error 添加失败: UNIQUE constraint failed: ide_configs.id\n  at execute',
    ],
    ['a host error text', 'error', '选择路径失败: ', 'dialog: no display', 'error 选择路径失败: dialog: no display', 'error 选择路径失败: dialog: no display'],
  ] as const)('%s', (_, kind, prefix, failure, toastLine, logLine) => {
    const { said, toast } = recordingToasts()
    const log = new FakeLog()
    failureReport(toast, log)[kind](prefix, failure)
    expect(said).toEqual([toastLine])
    expect(log.lines).toEqual([logLine])
  })
})
