import { readFileSync } from 'node:fs'
import type { Plugin } from 'vite'
import { viewSources } from './viewSources.ts'

// Views name icons by string ("Plus" for a button's icon, a menu entry's
// `icon: 'Folder'`, `<component :is>`), which only globally registered
// components satisfy. Registering the whole icon set puts every one of its
// icons into the start-up chunk; this module registers the icons the views
// name: every quoted string or component tag in the UI's sources that is the
// name of an icon. A name that is not an icon is ignored, so a few extra
// icons may come along, never one missing.

export const USED_ICONS_MODULE = 'virtual:used-icons'
const RESOLVED_ID = '\0' + USED_ICONS_MODULE

const QUOTED = /['"`]([A-Z][A-Za-z0-9]*)['"`]/g
const TAG = /<([A-Za-z][A-Za-z0-9]*(?:-[A-Za-z0-9]+)*)[\s/>]/g

const pascal = (tag: string) =>
  tag
    .split('-')
    .map((part) => part.charAt(0).toUpperCase() + part.slice(1))
    .join('')

/** The icons that `source` names, by their export names in the icon set. */
export function iconNamesIn(source: string, iconNames: ReadonlySet<string>): Set<string> {
  const found = new Set<string>()
  for (const [, name] of source.matchAll(QUOTED)) if (iconNames.has(name)) found.add(name)
  for (const [, tag] of source.matchAll(TAG)) {
    const name = pascal(tag)
    if (iconNames.has(name)) found.add(name)
  }
  return found
}

/** The module's text: a default export of the named icons of `from` by name, in name order. */
export function usedIconsModule(names: Iterable<string>, from: string): string {
  const list = [...names].sort().join(', ')
  if (!list) return 'export default {}\n'
  return `import { ${list} } from ${JSON.stringify(from)}\nexport default { ${list} }\n`
}

/**
 * Serves `virtual:used-icons`, whose default export holds the icons of `iconSet` (the package `from`)
 * that the sources below `dir` name.
 */
export function usedIcons(options: { dir: string; from: string; iconSet: Record<string, unknown> }): Plugin {
  const iconNames = new Set(Object.keys(options.iconSet))
  return {
    name: 'tavrin-used-icons',
    resolveId(id) {
      return id === USED_ICONS_MODULE ? RESOLVED_ID : undefined
    },
    load(id) {
      if (id !== RESOLVED_ID) return undefined
      const names = new Set<string>()
      for (const file of viewSources(options.dir)) {
        this.addWatchFile(file)
        for (const name of iconNamesIn(readFileSync(file, 'utf8'), iconNames)) names.add(name)
      }
      return usedIconsModule(names, options.from)
    },
  }
}
