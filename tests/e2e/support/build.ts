import { existsSync } from 'node:fs'
import { resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

// Where `make` put the native executables.
export const BUILD_DIR = process.env.TAVRIN_BUILD ?? fileURLToPath(new URL('../../../build/cmake', import.meta.url))

export function builtExecutable(relative: string): string {
  const path = resolve(BUILD_DIR, relative)
  if (!existsSync(path)) throw new Error(`not built: ${path} (run make build)`)
  return path
}
