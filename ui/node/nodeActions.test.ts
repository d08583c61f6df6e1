import { describe, expect, it } from 'vitest'
import { copySnippet, testNodeQuery } from './nodeActions.ts'
import { recordingToasts } from '@ui/shell/testing/recordingToasts'
import type { NodeDevice } from './nodeAnalyzer.ts'
import { nodePropRows } from './nodeProps.ts'

function recorder() {
  const { said, toast } = recordingToasts()
  const lines: unknown[][] = []
  const diag = { log: (...a: unknown[]) => void lines.push(a), error: (...a: unknown[]) => void lines.push(['ERR', ...a]) }
  return { said, toast, lines, diag }
}

const rows = nodePropRows({ className: 'Button', text: '确定', childCount: 2 } as never)

function phone(findView: (res: unknown) => Promise<unknown>): NodeDevice & { sent: unknown[] } {
  const sent: unknown[] = []
  return {
    sent,
    android: { tav: { findView: (res: unknown) => (sent.push(res), findView(res)) } },
  }
}

// A record nested past what an indented stringify can print.
let deep: Record<string, unknown> = { className: 'Leaf' }
for (let i = 0; i < 20_000; i++) deep = { className: 'Deep', text: '深', children: [deep] }

describe('testNodeQuery', () => {
  it.each<[string, NodeDevice | null, typeof rows, string[]]>([
    ['no device', null, rows, ['warning 请先连接设备']],
    ['no device object', {}, rows, ['warning 设备未就绪']],
    ['no checked row', phone(async () => null), rows.map((r) => ({ ...r, checked: false })), ['warning 请先选择查询属性']],
    ['not found', phone(async () => null), rows, ['info 正在测试查找节点...', 'warning 未找到匹配的节点']],
    ['found', phone(async () => ({ toJson: async () => ({ className: 'Button', text: '确定' }) })), rows,
      ['info 正在测试查找节点...', 'success 找到节点: Button 确定 ']],
    ['found, too deep to print', phone(async () => ({ toJson: async () => deep })), rows,
      ['info 正在测试查找节点...', 'success 找到节点: Deep 深 ']],
    ['toJson fails with an error', phone(async () => ({ toJson: () => Promise.reject(new Error('断开')) })), rows,
      ['info 正在测试查找节点...', 'error 测试失败: 断开']],
    ['toJson fails with a reply', phone(async () => ({ toJson: () => Promise.reject({ code: -1003 }) })), rows,
      ['info 正在测试查找节点...', 'error 测试失败: {"code":-1003}']],
  ])('%s', async (_name, device, given, want) => {
    const r = recorder()
    await testNodeQuery(device, given, r.toast, r.diag)
    expect(r.said).toEqual(want)
    if (_name === 'found, too deep to print') expect(r.lines.at(-1)?.[1]).toBe('[测试] 找到节点，但无法打印:')
  })

  it('sends the selector of the checked rows', async () => {
    const device = phone(async () => null)
    const checked = rows.map((r) => ({ ...r, checked: ['text', 'childCount', 'isEnabled'].includes(r.key) }))
    await testNodeQuery(device, checked, recorder().toast, recorder().diag)
    expect(device.sent).toEqual([{ text: '确定', isEnabled: false, childCount: 2 }])
    expect(Object.keys(device.sent[0] as object)).toEqual(['text', 'isEnabled', 'childCount'])
  })
})

describe('copySnippet', () => {
  it.each<[string, string, Pick<Clipboard, 'writeText'> | undefined, string]>([
    ['empty', '', { writeText: async () => {} }, 'warning 没有可复制的代码'],
    ['copied', 'code', { writeText: async () => {} }, 'success 代码已复制到剪贴板'],
    ['refused', 'code', { writeText: () => Promise.reject(new Error('denied')) }, 'error 复制失败'],
    ['no clipboard', 'code', undefined, 'error 复制失败'],
  ])('%s', async (_name, text, clipboard, want) => {
    const r = recorder()
    await copySnippet(text, clipboard, r.toast)
    expect(r.said).toEqual([want])
  })
})
