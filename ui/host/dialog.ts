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

export interface OpenDialogOptions extends SaveDialogOptions {
  multiple?: boolean
  directory?: boolean
  /** With `directory`: the chosen folders' content is admitted to the file scope too. */
  recursive?: boolean
}

/**
 * The system's open dialog: null when the user cancelled, else the chosen path,
 * or with `multiple` the list of chosen paths. Chosen paths become readable.
 */
export function open(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>
export function open(options?: OpenDialogOptions & { multiple?: false }): Promise<string | null>
export function open(options?: OpenDialogOptions): Promise<string | string[] | null>
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>('plugin:dialog|open', { options })
}

/** The system's save dialog: the chosen path, or null when the user cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|save', { options })
}

/** A native message box; resolves when the user has closed it. */
export function message(text: string, options: { title?: string } = {}): Promise<void> {
  return invoke('plugin:dialog|message', { message: text, ...options })
}

/** A native yes/no box: true for yes. */
export function confirm(text: string, options: { title?: string } = {}): Promise<boolean> {
  return invoke<boolean>('plugin:dialog|confirm', { message: text, ...options })
}
