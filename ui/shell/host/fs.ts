import { invoke } from './bridge'

/** Writes `text` as UTF-8 to `path`, creating the file or replacing its content. */
export function writeTextFile(path: string, text: string): Promise<void> {
  return invoke('plugin:fs|write_text_file', new TextEncoder().encode(text), {
    headers: { path: encodeURIComponent(path), options: '{}' },
  })
}
