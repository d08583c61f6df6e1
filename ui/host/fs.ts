import { invoke, type InvokeArgs } from './bridge'

/** A file-system path or a "file:" address. */
export type FsPath = string | URL

export interface WriteFileOptions {
  append?: boolean
  create?: boolean
  createNew?: boolean
  mode?: number
}

export interface DirEntry {
  name: string
  isDirectory: boolean
  isFile: boolean
  isSymlink: boolean
}

const text = (path: FsPath) => (path instanceof URL ? path.toString() : path)

// `options` travels only when the caller gave some.
function pathArgs(path: FsPath, options?: object): Record<string, unknown> {
  return options === undefined ? { path: text(path) } : { path: text(path), options }
}

/** The host answers file content as raw bytes; the message road may deliver them as numbers. */
function toBytes(answer: unknown, what: string): Uint8Array {
  if (answer instanceof Uint8Array) return answer
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer)
  if (ArrayBuffer.isView(answer)) return new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength)
  if (Array.isArray(answer)) return Uint8Array.from(answer as number[])
  throw new Error(`${what}: 宿主返回的不是字节数据 (${typeof answer})`)
}

export async function readFile(path: FsPath): Promise<Uint8Array> {
  return toBytes(await invoke('plugin:fs|read_file', pathArgs(path)), `读取文件 ${text(path)}`)
}

/** The file as UTF-8 text; invalid sequences become U+FFFD. */
export async function readTextFile(path: FsPath): Promise<string> {
  const bytes = toBytes(await invoke('plugin:fs|read_text_file', pathArgs(path)), `读取文件 ${text(path)}`)
  return new TextDecoder().decode(bytes)
}

function writeBytes(cmd: string, path: FsPath, body: InvokeArgs, options: WriteFileOptions): Promise<void> {
  return invoke(cmd, body, { headers: { path: encodeURIComponent(text(path)), options: JSON.stringify(options) } })
}

/** Writes the bytes, creating the file or replacing its content (unless `options` say otherwise). */
export function writeFile(path: FsPath, bytes: Uint8Array, options: WriteFileOptions = {}): Promise<void> {
  return writeBytes('plugin:fs|write_file', path, bytes, options)
}

/** Writes `text` as UTF-8, creating the file or replacing its content (unless `options` say otherwise). */
export function writeTextFile(path: FsPath, text: string, options: WriteFileOptions = {}): Promise<void> {
  return writeBytes('plugin:fs|write_text_file', path, new TextEncoder().encode(text), options)
}

/** Creates the folder with any missing parents; an existing folder is fine (unless `recursive: false`). */
export function mkdir(path: FsPath, options: { recursive?: boolean } = { recursive: true }): Promise<void> {
  return invoke('plugin:fs|mkdir', pathArgs(path, options))
}

export function exists(path: FsPath): Promise<boolean> {
  return invoke<boolean>('plugin:fs|exists', pathArgs(path))
}

/** Removes a file, or a folder and everything in it (unless `recursive: false`); a missing path fails. */
export function remove(path: FsPath, options: { recursive?: boolean } = { recursive: true }): Promise<void> {
  return invoke('plugin:fs|remove', pathArgs(path, options))
}

export function readDir(path: FsPath): Promise<DirEntry[]> {
  return invoke<DirEntry[]>('plugin:fs|read_dir', pathArgs(path))
}

/** Copies the content of `from` over `to`. */
export function copyFile(from: FsPath, to: FsPath): Promise<void> {
  return invoke('plugin:fs|copy_file', { fromPath: text(from), toPath: text(to) })
}
