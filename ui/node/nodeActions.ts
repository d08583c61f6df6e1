import { errorText } from '@link/errorText'
import { DEVICE_NOT_READY, nodeAndroid, type NodeDevice } from './nodeAnalyzer.ts'
import type { NodePropRow } from './nodeProps.ts'
import { buildNodeSelector } from './nodeSelector.ts'
import type { Toasts } from '@ui/shell/toasts'

export type DiagConsole = Pick<Console, 'log' | 'error'>

const fieldText = (value: unknown) => (value === undefined || value === null ? '' : String(value))

/** " 测试 ": searches the phone with the checked rows and reports what it found. */
export async function testNodeQuery(
  device: NodeDevice | null | undefined,
  rows: readonly NodePropRow[],
  toast: Toasts,
  diag: DiagConsole = console,
): Promise<void> {
  if (!device) return toast.warning('请先连接设备')
  if (!device.android) return toast.warning(DEVICE_NOT_READY)
  const checked = rows.filter((row) => row.checked)
  if (checked.length === 0) return toast.warning('请先选择查询属性')
  const selector = buildNodeSelector(checked)
  toast.info('正在测试查找节点...')
  diag.log('[测试] findView 参数:', selector)
  try {
    const node = await nodeAndroid(device).tav.findView(selector as never)
    if (!node) {
      diag.log('[测试] 未找到节点')
      toast.warning('未找到匹配的节点')
      return
    }
    const json = await node.toJson()
    const record = (json ?? {}) as Record<string, unknown>
    // The toast comes from the record's own fields, so a record too deep to print still reports.
    toast.success(`找到节点: ${fieldText(record.className)} ${fieldText(record.text)} ${fieldText(record.contentDescription)}`)
    try {
      diag.log('[测试] 找到节点:', JSON.stringify(json, null, 2))
    } catch (err) {
      diag.error('[测试] 找到节点，但无法打印:', err)
    }
  } catch (err) {
    diag.error('[测试] 执行失败:', err)
    toast.error('测试失败: ' + errorText(err))
  }
}

/** " 复制 ": the snippet to the system clipboard. */
export async function copySnippet(
  text: string,
  clipboard: Pick<Clipboard, 'writeText'> | undefined,
  toast: Toasts,
): Promise<void> {
  if (text === '') return toast.warning('没有可复制的代码')
  try {
    if (!clipboard) throw new Error('剪贴板不可用')
    await clipboard.writeText(text)
    toast.success('代码已复制到剪贴板')
  } catch {
    toast.error('复制失败')
  }
}
