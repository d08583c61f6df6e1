// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { defineComponent, h, type Component } from 'vue'
import { serviceProvisions } from '@ui/services'
import { mountShell, toasts } from '@ui/shell/testing/mountShell'
import { keptAlive } from '@ui/shell/testing/keptAlive'
import { recordingToasts } from '@ui/shell/testing/recordingToasts'
import { TOASTS, type Toasts } from '@ui/shell/toasts'
import Home from './Home.vue'
import { StubManager } from './testing/stubManager'

beforeEach(() => {
  document.body.innerHTML = ''
})

/** The page over `manager`; `toast` stands in for the component library's toasts when given. */
function mountHome(manager = new StubManager(), root: Component = Home, toast?: Toasts) {
  const provide = { ...serviceProvisions({ deviceStore: manager.store() }), ...(toast && { [TOASTS]: toast }) }
  const wrapper = mountShell(root, { global: { provide } })
  return { wrapper, manager }
}

const rowTexts = () =>
  [...document.querySelectorAll('.device-list .el-table__body tr')].map((tr) =>
    [...tr.querySelectorAll('td')].map((td) => td.textContent?.replace(/\s+/g, '').trim()),
  )
const buttonIn = (root: ParentNode, label: string) =>
  [...root.querySelectorAll('button')].find((b) => b.textContent?.trim() === label) as HTMLButtonElement
const dialog = (title: string) =>
  [...document.querySelectorAll('.el-dialog')].find((d) => d.querySelector('.el-dialog__title')?.textContent === title)!

async function openConnect(wrapper: ReturnType<typeof mountHome>['wrapper']) {
  await wrapper.get('.toolbar button').trigger('click')
  await flushPromises()
  const root = dialog('连接设备')
  const input = (placeholder: string) => root.querySelector(`input[placeholder="${placeholder}"]`) as HTMLInputElement
  const port = root.querySelector('.el-input-number input') as HTMLInputElement
  const type = async (el: HTMLInputElement, value: string) => {
    el.value = value
    el.dispatchEvent(new Event('input'))
    el.dispatchEvent(new Event('change'))
    await flushPromises()
  }
  return { root, input, port, type, connect: async () => {
    buttonIn(root, '连接').click()
    await flushPromises()
  } }
}

describe('Home', () => {
  it('lists devices with the buttons of their state; the current one is marked only while online', async () => {
    const manager = new StubManager()
    manager.add('127.0.0.1', 'A', true)
    manager.add('127.0.0.2', 'B', true, 'advanced', 19011)
    manager.add('127.0.0.3', 'C', false)
    manager.current = '127.0.0.1'
    const { wrapper } = mountHome(manager)
    await flushPromises()
    expect(rowTexts()).toEqual([
      ['A', '127.0.0.1', '19010', '无障碍模式', '在线', '当前设备修改模式断开删除'],
      ['B', '127.0.0.2', '19011', '高级模式', '在线', '选择修改模式断开删除'],
      ['C', '127.0.0.3', '19010', '无障碍模式', '离线', '重连删除'],
    ])
    expect(buttonIn(document, '当前设备').disabled).toBe(true)
    manager.current = '127.0.0.3'
    manager.notify()
    await flushPromises()
    expect(rowTexts().map((r) => r[5])).toEqual(['选择修改模式断开删除', '选择修改模式断开删除', '重连删除'])
    expect(wrapper.text()).not.toContain('暂无设备，请连接设备')
  })

  it('with no devices: the empty notices on the page and in the dialog', async () => {
    const { wrapper } = mountHome()
    expect(wrapper.text()).toContain('暂无设备，请连接设备')
    const { root } = await openConnect(wrapper)
    expect(root.textContent).toContain('暂无在线设备')
  })

  it('opened again, the page has its connect dialog closed and its form as new', async () => {
    const page = keptAlive(defineComponent({ name: 'Page', render: () => h(Home) }))
    const { wrapper } = mountHome(new StubManager(), page.root)
    const values = (form: Awaited<ReturnType<typeof openConnect>>) => [form.input('请输入设备名称').value, form.input('请输入 IP 地址').value, form.port.value]
    const typed = await openConnect(wrapper)
    await typed.type(typed.input('请输入设备名称'), '手机')
    await typed.type(typed.input('请输入 IP 地址'), '127.0.0.9')
    await page.show(false)
    await page.show(true)
    await flushPromises()
    expect(wrapper.findComponent({ name: 'ConnectDialog' }).props('modelValue')).toBe(false)
    const fresh = await openConnect(wrapper)
    expect(values(fresh)).toEqual(['', '192.168.1.100', '19010'])
  })

  it.each([
    ['an empty name becomes address:port', '', '19010', 'connect 127.0.0.9 19010 127.0.0.9:19010 accessibility'],
    ['a cleared port takes the mode\'s own port, in the call and the name', '', '', 'connect 127.0.0.9 19010 127.0.0.9:19010 accessibility'],
    ['a typed port and name go as given', '手机', '23456', 'connect 127.0.0.9 23456 手机 accessibility'],
  ])('connect: %s', async (_n, label, port, call) => {
    const { wrapper, manager } = mountHome()
    const form = await openConnect(wrapper)
    await form.type(form.input('请输入设备名称'), label)
    await form.type(form.input('请输入 IP 地址'), '127.0.0.9')
    await form.type(form.port, port)
    await form.connect()
    expect(manager.calls).toEqual([call])
    expect(toasts()).toEqual(['连接成功'])
  })

  it('connect: an empty address warns; a failure keeps every value; a success clears name, mode and port', async () => {
    const { wrapper, manager } = mountHome()
    const form = await openConnect(wrapper)
    await form.type(form.input('请输入 IP 地址'), '')
    await form.connect()
    expect(toasts()).toEqual(['请输入 IP 地址'])
    expect(manager.calls).toEqual([])

    await form.type(form.input('请输入设备名称'), '手机')
    await form.type(form.input('请输入 IP 地址'), '127.0.0.9')
    ;(form.root.querySelectorAll('.el-radio input')[1] as HTMLInputElement).click()
    await flushPromises()
    expect(form.port.value).toBe('19011')
    expect(form.root.textContent).toContain('高级模式：端口 19011，连接后自动申请所有权限（需要 ADB/Root）')
    manager.results = [false, true]
    await form.connect()
    expect(manager.calls).toEqual(['connect 127.0.0.9 19011 手机 advanced'])
    expect(toasts()).toContain('连接失败')
    expect([form.input('请输入设备名称').value, form.input('请输入 IP 地址').value, form.port.value]).toEqual(['手机', '127.0.0.9', '19011'])

    await form.connect()
    expect(toasts()).toContain('连接成功')
    // Nothing changes while the dialog fades out; once it has closed, the form is reset.
    const values = () => [form.input('请输入设备名称').value, form.input('请输入 IP 地址').value, form.port.value]
    expect(values()).toEqual(['手机', '127.0.0.9', '19011'])
    wrapper.findComponent({ name: 'ConnectDialog' }).findComponent({ name: 'ElDialog' }).vm.$emit('closed')
    await flushPromises()
    expect(values()).toEqual(['', '127.0.0.9', '19010'])
    expect(form.root.textContent).toContain('无障碍模式：端口 19010，需要手动开启无障碍权限')
  })

  it('connect: opened again before it has faded out, the dialog shows the reset form', async () => {
    const { wrapper, manager } = mountHome()
    const form = await openConnect(wrapper)
    await form.type(form.input('请输入设备名称'), '手机')
    await form.type(form.input('请输入 IP 地址'), '127.0.0.9')
    manager.results = [true]
    await form.connect()
    await wrapper.get('.toolbar button').trigger('click')
    await flushPromises()
    expect([form.input('请输入设备名称').value, form.input('请输入 IP 地址').value, form.port.value]).toEqual(['', '127.0.0.9', '19010'])
  })

  it.each([
    ['选择 a listed device', '选择', false, [], [], ['select 127.0.0.2'], ['success 已切换设备']],
    ['选择 a device gone behind the page\'s back', '选择', true, [], [], ['select 127.0.0.2'], ['warning 切换失败：设备已不在列表中']],
    ['重连 that works', '重连', false, [true], [], ['reconnect 127.0.0.3'], ['success 重连成功']],
    ['重连 that fails', '重连', false, [false], [], ['reconnect 127.0.0.3'], ['error 重连失败']],
    ['断开', '断开', false, [], [], ['disconnect 127.0.0.1'], ['success 已断开连接']],
    ['删除 confirmed', '删除', false, [], [true], ['remove 127.0.0.1'], ['confirm 删除设备: 确定要删除设备 "A" 吗？删除后将无法恢复。', 'success 设备已删除']],
    ['删除 cancelled', '删除', false, [], [false], [], ['confirm 删除设备: 确定要删除设备 "A" 吗？删除后将无法恢复。']],
  ])('%s: its toast follows the result', async (_n, button, gone, results, answers, calls, shown) => {
    const manager = new StubManager()
    manager.add('127.0.0.1', 'A', true)
    manager.add('127.0.0.2', 'B', true)
    manager.add('127.0.0.3', 'C', false)
    manager.current = '127.0.0.1'
    manager.results = results
    const { said, toast } = recordingToasts(answers)
    mountHome(manager, Home, toast)
    await flushPromises()
    // The manager no longer knows the device and refuses.
    if (gone) manager.records.delete('127.0.0.2')
    buttonIn(document, button).click()
    await flushPromises()
    expect(manager.calls).toEqual(calls)
    expect(said).toEqual(shown)
    expect(toasts()).toEqual([])
  })

  it('delete asks first, with the label as text; cancelling removes nothing', async () => {
    const manager = new StubManager()
    manager.add('127.0.0.1', '<b>A</b>', false)
    mountHome(manager)
    await flushPromises()
    buttonIn(document, '删除').click()
    await flushPromises()
    const box = document.querySelector('.el-message-box')!
    expect(box.querySelector('.el-message-box__message')?.textContent).toBe('确定要删除设备 "<b>A</b>" 吗？删除后将无法恢复。')
    expect(box.querySelector('b')).toBeNull()
    buttonIn(box, '取消').click()
    await flushPromises()
    await new Promise((r) => setTimeout(r, 50))
    expect(manager.calls).toEqual([])
    expect(toasts()).toEqual([])

    buttonIn(document, '删除').click()
    await flushPromises()
    buttonIn([...document.querySelectorAll('.el-message-box')].at(-1)!, '确定删除').click()
    await vi.waitFor(() => expect(toasts()).toEqual(['设备已删除']), { timeout: 10_000 })
    expect(manager.calls).toEqual(['remove 127.0.0.1'])
  })

  it('the mode dialog opens with the other mode chosen and refuses the unchanged mode', async () => {
    const manager = new StubManager()
    manager.add('127.0.0.1', 'A', true, 'advanced', 19011)
    mountHome(manager)
    await flushPromises()
    buttonIn(document, '修改模式').click()
    await flushPromises()
    const root = dialog('修改连接模式')
    expect(root.querySelector('.el-radio.is-checked')?.textContent?.trim()).toBe('无障碍模式')
    expect(root.querySelector('.el-tag')?.textContent?.trim()).toBe('高级模式')
    ;(root.querySelectorAll('.el-radio input')[1] as HTMLInputElement).click()
    await flushPromises()
    buttonIn(root, '确认修改').click()
    await flushPromises()
    expect(toasts()).toEqual(['新模式与当前模式相同'])
    ;(root.querySelectorAll('.el-radio input')[0] as HTMLInputElement).click()
    await flushPromises()
    manager.results = [false]
    buttonIn(root, '确认修改').click()
    await flushPromises()
    expect(manager.calls).toEqual(['mode 127.0.0.1 accessibility'])
    expect(toasts()).toContain('模式修改失败')
  })
})
