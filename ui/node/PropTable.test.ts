// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import { mountShell } from '@ui/shell/testing/mountShell'
import PropTable from './PropTable.vue'
import type { NodeJson } from '@sdk/node/tavTav.ts'
import { nodePropRows } from './nodeProps'

const rowsOf = (info: Record<string, unknown>) => nodePropRows(info as unknown as NodeJson)

beforeEach(() => {
  document.body.innerHTML = ''
})

const ticked = () =>
  [...document.querySelectorAll('tbody tr')].filter((tr) => tr.querySelector('.el-checkbox.is-checked')).map((tr) => tr.children[1].textContent)
const header = () => document.querySelector('thead .el-checkbox')!
const box = (desc: string) =>
  [...document.querySelectorAll('tbody tr')].find((tr) => tr.children[1].textContent === desc)!.querySelector('input')!

describe('PropTable', () => {
  it('shows the flags of the rows it is given, and a click changes them and tells the page', async () => {
    const rows = rowsOf({ className: 'Button', text: '确定', resourceId: 'ok', boundsInScreen: [1, 2, 3, 4] })
    const wrapper = mountShell(PropTable, { props: { rows } })
    expect(document.querySelectorAll('tbody tr')).toHaveLength(18)
    expect(ticked()).toEqual(['文本', '资源ID'])
    expect(header().querySelector('.el-checkbox__input')!.classList.contains('is-indeterminate')).toBe(true)

    box('边界').click()
    await nextTick()
    expect(rows.find((r) => r.key === 'boundsInScreen')!.checked).toBe(true)
    expect(ticked()).toEqual(['文本', '资源ID', '边界'])
    expect(wrapper.emitted('change')).toHaveLength(1)

    box('文本').click()
    await nextTick()
    expect(rows.filter((r) => r.checked).map((r) => r.key)).toEqual(['resourceId', 'boundsInScreen'])

    // New rows: their own flags, whatever the old ones were.
    const next = rowsOf({ className: 'View', contentDescription: '返回' })
    await wrapper.setProps({ rows: next })
    expect(ticked()).toEqual(['描述'])
  })

  it('ticks every row from the header box, and clears them all once all are ticked', async () => {
    const rows = rowsOf({ className: 'View' })
    const wrapper = mountShell(PropTable, { props: { rows } })
    expect(ticked()).toEqual([])
    header().querySelector('input')!.click()
    await nextTick()
    expect(rows.every((r) => r.checked)).toBe(true)
    expect(ticked()).toHaveLength(18)
    expect(header().classList.contains('is-checked')).toBe(true)

    header().querySelector('input')!.click()
    await nextTick()
    expect(rows.some((r) => r.checked)).toBe(false)
    expect(wrapper.emitted('change')).toHaveLength(2)
  })

  it('shows its empty text and a disabled header box before any node is picked', () => {
    mountShell(PropTable, { props: { rows: [] } })
    expect(document.querySelector('.prop-empty')?.textContent).toBe('暂无数据')
    expect(header().classList.contains('is-disabled')).toBe(true)
  })
})
