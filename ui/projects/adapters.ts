// The two records of operations the project page hands to each ProjectManager.
import * as hostFs from '@ui/host/fs'
import { execPs, execPsWithProgress, type LineCallback, type RunOptions, type ShellResult } from './powerShellRunner'

export interface DirEntry {
  name: string
  isDirectory: boolean
}

export interface FsAdapter {
  readTextFile(path: string): Promise<string>
  writeTextFile(path: string, text: string): Promise<void>
  mkdir(path: string): Promise<void>
  exists(path: string): Promise<boolean>
  remove(path: string): Promise<void>
  listDir(path: string): Promise<DirEntry[]>
  copyFile(from: string, to: string): Promise<void>
}

export interface ShellAdapter {
  exec(commandText: string, options?: RunOptions): Promise<ShellResult>
  execWithProgress(commandText: string, onLine: LineCallback, options?: RunOptions): Promise<ShellResult>
}

export function createFsAdapter(): FsAdapter {
  return {
    readTextFile: (path) => hostFs.readTextFile(path),
    writeTextFile: (path, text) => hostFs.writeTextFile(path, text),
    mkdir: (path) => hostFs.mkdir(path, { recursive: true }),
    exists: (path) => hostFs.exists(path),
    remove: (path) => hostFs.remove(path, { recursive: true }),
    listDir: async (path) =>
      (await hostFs.readDir(path)).filter((e) => e.name).map((e) => ({ name: e.name, isDirectory: e.isDirectory })),
    copyFile: (from, to) => hostFs.copyFile(from, to),
  }
}

export function createShellAdapter(): ShellAdapter {
  return { exec: execPs, execWithProgress: execPsWithProgress }
}
