import { readdirSync } from 'node:fs'
import { join } from 'node:path'

/** The `.vue` and `.ts` files below `dir`, tests left out, in path order. */
export function viewSources(dir: string): string[] {
  const files: string[] = []
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name)
    if (entry.isDirectory()) files.push(...viewSources(path))
    else if (/\.(vue|ts)$/.test(entry.name) && !/\.test\.ts$/.test(entry.name)) files.push(path)
  }
  return files.sort()
}
