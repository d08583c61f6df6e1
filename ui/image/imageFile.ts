// Picture files: choosing one and decoding it by its content, and a canvas encoded as PNG.
import type { PixelCanvas } from './canvas2d'

export interface DialogFilter {
  name: string
  extensions: string[]
}

export interface ImageDialogs {
  open(options: { multiple?: boolean; filters?: DialogFilter[] }): Promise<string | string[] | null>
  save(options: { filters?: DialogFilter[] }): Promise<string | null>
}

export interface ImageFiles {
  readFile(path: string): Promise<Uint8Array>
  writeFile(path: string, bytes: Uint8Array): Promise<void>
}

/** A decoded picture that can be drawn onto a canvas. */
export type DecodedImage = CanvasImageSource & { width: number; height: number; close?(): void }

/** What picking a picture needs: the open dialog, the file read and the decoder. */
export interface ImageSource {
  dialog: Pick<ImageDialogs, 'open'>
  fs: Pick<ImageFiles, 'readFile'>
  /** Decodes file bytes by their content, with the file's own colour values. */
  decodeImage: (bytes: Uint8Array) => Promise<DecodedImage>
}

export type PickedImage =
  | { kind: 'cancelled' }
  /** The dialog or the read failed. */
  | { kind: 'failed'; error: unknown }
  | { kind: 'undecodable'; path: string }
  | { kind: 'decoded'; path: string; image: DecodedImage }

export const IMAGE_FILTERS: DialogFilter[] = [{ name: 'Images', extensions: ['png', 'jpg', 'jpeg', 'bmp', 'webp'] }]
export const PNG_FILTERS: DialogFilter[] = [{ name: 'PNG Image', extensions: ['png'] }]

function pathOf(choice: string | string[] | null): string | null {
  if (Array.isArray(choice)) return choice[0] ?? null
  return choice
}

/** Asks for one picture file, reads it and decodes it; never throws. */
export async function pickImage(source: ImageSource): Promise<PickedImage> {
  let path: string | null
  let bytes: Uint8Array
  try {
    path = pathOf(await source.dialog.open({ multiple: false, filters: IMAGE_FILTERS }))
    if (!path) return { kind: 'cancelled' }
    bytes = await source.fs.readFile(path)
  } catch (error) {
    return { kind: 'failed', error }
  }
  try {
    return { kind: 'decoded', path, image: await source.decodeImage(bytes) }
  } catch {
    return { kind: 'undecodable', path }
  }
}

/** The part of a path after its last separator, "\" or "/" (the whole path when that is empty). */
export function fileName(path: string): string {
  const normal = path.replace(/\\/g, '/')
  const last = normal.slice(normal.lastIndexOf('/') + 1)
  return last === '' ? normal : last
}

export function canvasToPng(canvas: PixelCanvas): Promise<Uint8Array> {
  const encoded: Promise<Blob | null> =
    'toBlob' in canvas
      ? new Promise((resolve) => canvas.toBlob(resolve, 'image/png'))
      : canvas.convertToBlob({ type: 'image/png' })
  return encoded.then(async (blob) => {
    if (!blob) throw new Error('图片编码失败')
    return new Uint8Array(await blob.arrayBuffer())
  })
}
