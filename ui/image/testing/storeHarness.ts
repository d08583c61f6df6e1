// An ImageStore over fake canvases, a fake device, dialogs and files, with a real
// or a stand-in CvTools.
import { CvTools } from '../cvTools'
import type { CanvasImage, ImageAndroid, ImageDevice } from '../imageProcessor'
import { ImageStore, type ImageStoreOptions } from '../imageStore'
import type { CvModule } from '../opencvModule'
import { FakeCanvas, fakeCanvasFactory, filledCanvas } from './fakeCanvas'

export interface LogLine {
  level: 'info' | 'warn' | 'error'
  tag: string
  content: string
}

export interface FakePhone {
  device: ImageDevice
  screenshots: FakeCanvas[]
  failures: number
  info: { screenWidth?: unknown; screenHeight?: unknown }
  ocrReply: unknown
}

export function fakePhone(): FakePhone {
  const phone: FakePhone = {
    device: {},
    screenshots: [],
    failures: 0,
    info: { screenWidth: 1080, screenHeight: 2400 },
    ocrReply: [],
  }
  const android: ImageAndroid = {
    app: { getDeviceInfo: async () => phone.info },
    image: {
      getImg: async (): Promise<CanvasImage> => {
        if (phone.failures > 0) {
          phone.failures--
          throw new Error('请求超时: image')
        }
        const canvas = phone.screenshots.shift() ?? filledCanvas(4, 3, [10, 20, 30, 255])
        return { canvas: canvas.asCanvas }
      },
    },
    ocr: { ocr: async () => phone.ocrReply },
  }
  phone.device = { android }
  return phone
}

export interface Harness {
  store: ImageStore
  main: FakeCanvas
  logs: LogLine[]
  files: Map<string, Uint8Array>
  written: Map<string, Uint8Array>
  dialog: { open: string | null; save: string | null }
  current: { device: ImageDevice | null }
  phone: FakePhone
  lines(level?: LogLine['level']): string[]
  /** Runs the tasks the store left for an idle moment. */
  runIdle(): void
}

/** Decodes the harness's own picture files: "W H" then RGBA bytes. */
export function encodeFakeImage(canvas: FakeCanvas): Uint8Array {
  const head = new TextEncoder().encode(`${canvas.width} ${canvas.height}\n`)
  const out = new Uint8Array(head.length + canvas.pixels.length)
  out.set(head)
  out.set(canvas.pixels, head.length)
  return out
}

async function decodeFakeImage(bytes: Uint8Array) {
  const nl = bytes.indexOf(10)
  const [w, h] = new TextDecoder().decode(bytes.subarray(0, nl)).split(' ').map(Number)
  if (!(w > 0 && h > 0)) throw new Error('not an image')
  return new FakeCanvas(w, h, bytes.subarray(nl + 1)) as unknown as HTMLCanvasElement
}

export function makeHarness(cv: CvModule, extra: Partial<ImageStoreOptions> = {}): Harness {
  const logs: LogLine[] = []
  const log = (level: LogLine['level']) => (tag: string, content: string) => logs.push({ level, tag, content })
  const files = new Map<string, Uint8Array>()
  const written = new Map<string, Uint8Array>()
  const dialog = { open: null as string | null, save: null as string | null }
  const phone = fakePhone()
  const current = { device: phone.device as ImageDevice | null }
  const idle: (() => void)[] = []
  const store = new ImageStore({
    devices: { getCurrentDevice: () => current.device },
    log: { info: log('info'), warn: log('warn'), error: log('error') },
    cvTools: new CvTools(async () => cv, fakeCanvasFactory),
    dialog: { open: async () => dialog.open, save: async () => dialog.save },
    fs: {
      readFile: async (path) => {
        const bytes = files.get(path)
        if (!bytes) throw new Error(`文件不存在: ${path}`)
        return bytes
      },
      writeFile: async (path, bytes) => void written.set(path, bytes),
    },
    decodeImage: decodeFakeImage,
    makeNodeAnalyzer: () => null,
    makeCanvas: fakeCanvasFactory,
    whenIdle: (task) => void idle.push(task),
    ...extra,
  })
  const main = new FakeCanvas(300, 600)
  store.initCanvas(main.asCanvas)
  const lines = (level?: LogLine['level']) =>
    logs.filter((l) => !level || l.level === level).map((l) => `${l.tag} ${l.content}`)
  const runIdle = () => idle.splice(0).forEach((task) => task())
  return { store, main, logs, files, written, dialog, current, phone, lines, runIdle }
}
