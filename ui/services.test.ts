// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, isReactive, reactive } from 'vue'
import { mount } from '@vue/test-utils'
import {
  createServices,
  serviceProvisions,
  useDeviceManager,
  useDeviceStore,
  useCvTools,
  useImageStore,
  useLogStore,
  useLogger,
  type AppServices,
} from './services'
import { NodeAnalyzer } from './node/nodeAnalyzer'
import { convertNodeTree } from './node/nodeTree'

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => {})
  // Without a host the device manager's database cannot open; that is logged as an error.
  vi.spyOn(console, 'error').mockImplementation(() => {})
})
afterEach(() => vi.restoreAllMocks())

function mountUsing(use: () => unknown, provide: Partial<AppServices> = {}) {
  let got: unknown
  const Page = defineComponent({
    setup() {
      got = use()
      return () => h('div')
    },
  })
  mount(Page, { global: { provide: serviceProvisions(provide), config: { warnHandler: () => {} } } })
  return got
}

describe('services', () => {
  it('start-up: the device manager and store come first, then the LogStore listens to the Logger and logs 程序启动', () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {})
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const { logger, logStore } = createServices()
    expect(logStore.getLogs().map((e) => e.content)).toEqual(['程序启动'])
    logger.warn('设备连接', 'x')
    expect(logStore.getLogs().map((e) => e.content)).toEqual(['程序启动', 'x'])
    const lines = log.mock.calls.map((call) => String(call[0]))
    expect(lines[0]).toMatch(/\[设备管理器\] 正在创建 CoreDeviceManager 实例\.\.\.$/)
    expect(lines.findIndex((l) => l.endsWith('[设备管理器] 初始数据同步完成'))).toBeLessThan(lines.length - 1)
    expect(lines.at(-1)).toMatch(/\[系统\] 程序启动$/)
  })

  it('services stay out of deep reactivity', () => {
    const services = createServices()
    const held = reactive({ services })
    expect(isReactive(held.services.logStore)).toBe(false)
    expect(held.services.logger).toBe(services.logger)
  })

  it('the image store carries its node half: node calls work on the store, and its processors include the node analyzer', () => {
    const { imageStore } = createServices()
    imageStore.nodeTreeData = convertNodeTree({ className: 'Root', children: [{ className: 'Leaf', children: [] }] }, '0')
    expect(imageStore.getNodePath('0-0')).toEqual(['0', '0-0'])
    imageStore.selectNode(imageStore.nodeTreeData[0])
    expect(imageStore.nodeInfoTableData.map((row) => row.key).slice(0, 2)).toEqual(['className', 'text'])
    const device = { android: null }
    expect(imageStore.getProcessors(device).nodeAnalyzer).toBeInstanceOf(NodeAnalyzer)
    expect(imageStore.getProcessors(device).nodeAnalyzer.device).toBe(device)
  })

  it.each<[string, () => unknown, keyof AppServices]>([
    ['useLogger', useLogger, 'logger'],
    ['useLogStore', useLogStore, 'logStore'],
    ['useDeviceManager', useDeviceManager, 'deviceManager'],
    ['useDeviceStore', useDeviceStore, 'deviceStore'],
    ['useCvTools', useCvTools, 'cvTools'],
    ['useImageStore', useImageStore, 'imageStore'],
  ])('%s gives the provided service and fails clearly without it', (_name, use, key) => {
    const services = createServices()
    expect(mountUsing(use, { [key]: services[key] })).toBe(services[key])
    expect(() => mountUsing(use)).toThrow(/^缺少服务 (Logger|LogStore|CoreDeviceManager|DeviceStore|CvTools|ImageStore)：/)
  })
})
