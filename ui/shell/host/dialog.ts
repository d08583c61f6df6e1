import { invoke } from './bridge'

export interface DialogFilter {
  name: string
  extensions: string[]
}

export interface SaveDialogOptions {
  title?: string
  filters?: DialogFilter[]
  defaultPath?: string
  canCreateDirectories?: boolean
}

/** The system's save dialog: the chosen path, or null when the user cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|save', { options })
}
