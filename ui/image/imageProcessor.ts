import type { PixelCanvas } from './canvas2d'
import type { TaggedLog } from '@ui/shell/log/taggedLog'

/** A picture: an off-screen canvas in RGBA at its own size. Never changed once made. */
export interface CanvasImage {
  canvas: PixelCanvas
  /** Screenshots from the device SDK also hold an OpenCV matrix made on demand. */
  releaseResource?(): void
}

/** What the image tool uses of a device object. */
export interface ImageAndroid {
  app: { getDeviceInfo(): Promise<{ screenWidth?: unknown; screenHeight?: unknown }> }
  image: { getImg(): Promise<CanvasImage & { getBase64?(): Promise<string> }> }
  ocr: { ocr(qua?: number): Promise<unknown> }
  openCv?: {
    cvtColor(imageId: unknown): Promise<unknown>
    binaryThreshold(imageId: unknown, threshold: number): Promise<unknown>
    drawImg(imageId: unknown, x: number, y: number, w: number, h: number): Promise<unknown>
  }
}

/** What the image tool reads of a device record; `android` is read at each call, a relink replaces it. */
export interface ImageDevice {
  android?: ImageAndroid | null
  /** False once the device's links closed; the device object may still be held. */
  onLine?: boolean
}

/** The device manager's current device, as the device store offers it. */
export interface CurrentDeviceSource<D extends ImageDevice = ImageDevice> {
  getCurrentDevice(): D | null
}

/** The device record's object, or a clear failure for a record restored offline. */
export function androidOf(device: ImageDevice): ImageAndroid {
  if (!device.android) throw new Error('设备未连接')
  return device.android
}

/** Screenshots and the device-side picture requests of one device. */
export class ImageProcessor {
  constructor(
    readonly device: ImageDevice,
    private readonly log: TaggedLog,
  ) {}

  async screenshot(): Promise<CanvasImage> {
    this.log.info('截图', '正在获取截图...')
    const image = await androidOf(this.device).image.getImg()
    this.log.info('截图', '截图成功')
    return image
  }

  /** JPEG Base64 of a full screenshot. */
  async screenshotBase64(): Promise<string> {
    const image = await androidOf(this.device).image.getImg()
    if (!image.getBase64) throw new Error('截图不支持 Base64')
    return image.getBase64()
  }

  private deviceOpenCv(): NonNullable<ImageAndroid['openCv']> {
    const openCv = androidOf(this.device).openCv
    if (!openCv) throw new Error('设备不支持 OpenCV 请求')
    return openCv
  }

  cvtColorOnDevice(imageId: unknown): Promise<unknown> {
    return this.deviceOpenCv().cvtColor(imageId)
  }

  binaryThresholdOnDevice(imageId: unknown, threshold: number): Promise<unknown> {
    return this.deviceOpenCv().binaryThreshold(imageId, threshold)
  }

  cutoutOnDevice(imageId: unknown, x: number, y: number, width: number, height: number): Promise<unknown> {
    return this.deviceOpenCv().drawImg(imageId, x, y, width, height)
  }
}
