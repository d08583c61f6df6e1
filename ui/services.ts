import { inject, markRaw, type App, type InjectionKey } from 'vue'
import { CoreDeviceManager } from './devices/deviceManager'
import { DeviceStore } from './devices/deviceStore'
import { Logger } from './shell/log/logger'
import { LogStore } from './shell/log/logStore'
import { waitForOpenCv } from '@sdk/image/opencv.ts'
import { decodeImageBytes } from '@sdk/image/colorTags.ts'
import { open, save } from './host/dialog'
import { readFile, writeFile } from './host/fs'
import { CvTools } from './image/cvTools'
import { ImageStore } from './image/imageStore'
import type { ImageDevice } from './image/imageProcessor'
import type { CvModule } from './image/opencvModule'
import { NodeAnalyzer } from './node/nodeAnalyzer'
import { NodeInspector, type NodeInspectorKinds } from './node/nodeInspector'

/**
 * The application's long-lived services, one of each, made once at start-up.
 * They own sockets, canvases and matrices, so they stay out of Vue's deep
 * reactivity: each is marked raw, and pages observe what a service exposes.
 */
/** The image store with its node half: the one state object of the image and node pages. */
export type AppImageStore = ImageStore<ImageDevice, NodeInspectorKinds>

export interface AppServices {
  logger: Logger
  deviceManager: CoreDeviceManager
  deviceStore: DeviceStore
  logStore: LogStore
  cvTools: CvTools
  imageStore: AppImageStore
}

export const LOGGER: InjectionKey<Logger> = Symbol('Logger')
export const DEVICE_MANAGER: InjectionKey<CoreDeviceManager> = Symbol('CoreDeviceManager')
export const DEVICE_STORE: InjectionKey<DeviceStore> = Symbol('DeviceStore')
export const LOG_STORE: InjectionKey<LogStore> = Symbol('LogStore')
export const CV_TOOLS: InjectionKey<CvTools> = Symbol('CvTools')
export const IMAGE_STORE: InjectionKey<AppImageStore> = Symbol('ImageStore')

const KEYS: { [K in keyof AppServices]: InjectionKey<AppServices[K]> } = {
  logger: LOGGER,
  deviceManager: DEVICE_MANAGER,
  deviceStore: DEVICE_STORE,
  logStore: LOG_STORE,
  cvTools: CV_TOOLS,
  imageStore: IMAGE_STORE,
}

/** Creates the services in their start-up order; the node inspector joins the image store it works on. */
export function createServices(): AppServices {
  const logger = markRaw(new Logger())
  const deviceManager = markRaw(new CoreDeviceManager(logger))
  const deviceStore = markRaw(new DeviceStore(deviceManager))
  const logStore = markRaw(new LogStore(logger))
  const cvTools = markRaw(new CvTools(() => waitForOpenCv() as unknown as Promise<CvModule>))
  const imageStore: AppImageStore = new ImageStore<ImageDevice, NodeInspectorKinds>({
    devices: { getCurrentDevice: () => deviceStore.getCurrentDevice().value },
    log: logStore,
    cvTools,
    dialog: { open, save },
    fs: { readFile, writeFile },
    decodeImage: decodeImageBytes,
    makeNodeAnalyzer: (device) => new NodeAnalyzer(device, logStore),
  })
  imageStore.attachNodeHalf(markRaw(new NodeInspector(imageStore)))
  return { logger, deviceManager, deviceStore, logStore, cvTools, imageStore }
}

/** The services as `provide` entries: for the app, and for tests that mount a page with some of them. */
export function serviceProvisions(services: Partial<AppServices>): Record<symbol, unknown> {
  const entries = Object.entries(services).map(([name, service]) => [KEYS[name as keyof AppServices] as symbol, service])
  return Object.fromEntries(entries)
}

export function provideServices(app: App, services: AppServices): void {
  const provisions = serviceProvisions(services)
  for (const key of Object.getOwnPropertySymbols(provisions)) app.provide(key, provisions[key])
}

function useService<K extends keyof AppServices>(name: K, label: string): AppServices[K] {
  const service = inject(KEYS[name], null)
  if (!service) throw new Error(`缺少服务 ${label}：页面挂载时没有提供它（由 createServices 创建并在启动时注入）`)
  return service
}

export const useLogger = (): Logger => useService('logger', 'Logger')
export const useLogStore = (): LogStore => useService('logStore', 'LogStore')
export const useDeviceManager = (): CoreDeviceManager => useService('deviceManager', 'CoreDeviceManager')
export const useDeviceStore = (): DeviceStore => useService('deviceStore', 'DeviceStore')
export const useCvTools = (): CvTools => useService('cvTools', 'CvTools')
export const useImageStore = (): AppImageStore => useService('imageStore', 'ImageStore')
