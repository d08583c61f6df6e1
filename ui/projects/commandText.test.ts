import { describe, expect, it } from 'vitest'
import { ideLaunchText, ideTemplateProblem, npmCommands, packCommand, platformTemplate, quoteCliArg, templateProgram } from './commandText'

describe('quoteCliArg', () => {
  it.each([
    ['plain', "'plain'"],
    ['', "''"],
    ["it's", "'it''s'"],
    ['a\u2018b\u2019c\u201Ad\u201Be', "'a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be'"],
    ['$x `y` ; z', "'$x `y` ; z'"],
    ["$&$'$`", "'$&$''$`'"],
    ['line\nnext', "'line\nnext'"],
    ['"double"', `'"double"'`],
  ])('%j', (value, want) => {
    expect(quoteCliArg(value)).toBe(want)
  })
})

describe('npm and packer command texts', () => {
  const reg = 'http://127.0.0.5:4873/tavrin/ts/-/packages/'
  it.each([
    [npmCommands.viewVersion('@tavrin/tavrin_sdk', reg), `npm view '@tavrin/tavrin_sdk' version '--registry=${reg}'`],
    [npmCommands.viewVersions('@tavrin/tavrin_sdk', reg), `npm view '@tavrin/tavrin_sdk' versions --json '--registry=${reg}'`],
    [npmCommands.installVersion('@tavrin/x', '1.0.0', reg), `npm install '@tavrin/x@1.0.0' '--registry=${reg}'`],
    [npmCommands.installWithLink('@tavrin/tavrin_sdk', '@tavrin/tavlink'), "npm install '@tavrin/tavrin_sdk@latest' '@tavrin/tavlink'"],
    [npmCommands.uninstall("@tavrin/it's"), "npm uninstall '@tavrin/it''s'"],
    [npmCommands.installGlobalForced('@tavrin/p', reg), `npm install -g '@tavrin/p@latest' '--registry=${reg}' --force`],
    [
      packCommand("/home/u/it's", { iconPath: '/i.png', packageName: 'com.x', appName: "我的'$应用", uid: '1', account: 'a@b' }),
      "apk-packer 'build' '--project' '/home/u/it''s' '--icon' '/i.png' '--package' 'com.x' '--name' '我的''$应用' '--uid' '1' '--account' 'a@b'",
    ],
  ])('%s', (text, want) => {
    expect(text).toBe(want)
  })
})

describe('IDE launch text', () => {
  const evil = "/home/u/a$';calc;'"
  it.each([
    // template, path, windows, text
    ['code "{path}"', '/home/u/my proj', false, "Start-Process code '/home/u/my proj'"],
    ['code "{path}"', 'C:/Users/u/p', true, "Start-Process code 'C:\\Users\\u\\p'"],
    ['code "{path}"', '/a/b', false, "Start-Process code '/a/b'"],
    ["code '{path}'", "/it's", false, "Start-Process code '/it''s'"],
    ['code {path}', '/p q', false, "Start-Process code '/p q'"],
    ['code "{path}"', evil, false, "Start-Process code '/home/u/a$'';calc;'''"],
    ['code "{path}"', '/a$&b$`c', false, "Start-Process code '/a$&b$`c'"],
    ['code "{path}"', '/x\u2019y', false, "Start-Process code '/x\u2019\u2019y'"],
    ['code "{path}"', '/a\nb', false, "Start-Process code '/a\nb'"],
    ["code '--folder={path}'", "/it's", false, "Start-Process code '--folder=/it''s'"],
    ['code "--folder={path}"', "/it's $x", false, "Start-Process code '--folder=/it''s $x'"],
    ['code --folder={path}', '/p', false, "Start-Process code '--folder=/p'"],
    ['cursor -n "{path}" "--flag"', '/p', false, 'Start-Process cursor -n \'/p\' "--flag"'],
    ['code "{path}" "{path}"', '/p', false, "Start-Process code '/p' '/p'"],
    // backtick escapes as PowerShell reads them: the path stays in a literal of its own
    ['code `"x" {path} "`"', '/a$(calc)', false, "Start-Process code `\"x' /a$(calc) '`\""],
    ['code ``"{path}"', '/p', false, "Start-Process code ``'/p'"],
  ])('%s with %j (windows %s)', (template, path, windows, want) => {
    expect(ideTemplateProblem(template)).toBeNull()
    expect(ideLaunchText(template, path, windows)).toBe(want)
  })

  it.each([
    'code "$HOME/{path}"',
    'code "`{path}"',
    `code "it's {path}"`,
    'code $x{path}',
    'code "{path}',
    "code '{path}",
    // an escaped opening quote would leave the path bare
    'code `"{path}"',
    "code `'{path}'",
    'code --folder=`"--x={path}"',
    // the path would sit inside a double-quoted text PowerShell expands
    'code "`" {path} `""',
    'code "a""{path}"',
  ])(
    'refuses %s when added and when opened',
    (template) => {
      expect(ideTemplateProblem(template)).toMatch(/命令模板/)
      expect(() => ideLaunchText(template, '/p', false)).toThrow(/命令模板/)
    },
  )

  it.each([
    ['the Windows seed off Windows runs xdg-open', 'explorer', 'explorer "{path}"', false, 'xdg-open "{path}"'],
    ['the Windows seed on Windows', 'explorer', 'explorer "{path}"', true, 'explorer "{path}"'],
    ['the platform seed as stored', 'explorer', 'xdg-open "{path}"', false, 'xdg-open "{path}"'],
    ['a file-manager row with another command as stored', 'explorer', 'nautilus "{path}"', false, 'nautilus "{path}"'],
    ['an added row never', 'ide_1', 'explorer "{path}"', false, 'explorer "{path}"'],
  ])('launch template: %s', (_, id, command, windows, template) => {
    expect(platformTemplate({ id, command }, windows)).toBe(template)
  })

  it.each([
    ['code "{path}"', 'code'],
    ['  idea "{path}"', 'idea'],
    ['"C:\\Program Files\\Cursor\\cursor.exe" "{path}"', 'C:\\Program Files\\Cursor\\cursor.exe'],
    ["'my ide' {path}", 'my ide'],
    ["'it''s' {path}", "it's"],
    ['sub`lime {path}', 'sublime'],
  ])('the program that %j starts', (template, program) => {
    expect(templateProgram(template)).toBe(program)
  })
})
