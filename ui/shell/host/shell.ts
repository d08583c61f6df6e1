import { invoke } from './bridge'

/** Opens a link or file with the system's default program. */
export function open(path: string): Promise<void> {
  return invoke('plugin:shell|open', { path })
}
