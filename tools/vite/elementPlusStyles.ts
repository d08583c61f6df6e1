import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import type { Plugin } from 'vite'
import { viewSources } from './viewSources.ts'

// Element Plus's whole style sheet is 365 KB, most of it for components the UI
// never shows. This module serves one style sheet of the components the views
// use (with the components each of those draws inside it), their rules in the
// order the whole sheet has them: per-component sheets loaded in import order
// would put rules of equal weight in another order (the small table's cell
// padding lost to the selection column's) and change what shows.

export const ELEMENT_PLUS_STYLES_MODULE = 'virtual:element-plus-styles'
const RESOLVED_ID = '\0' + ELEMENT_PLUS_STYLES_MODULE

const TAG = /<el-([a-z0-9]+(?:-[a-z0-9]+)*)[\s/>]/g
const PASCAL_TAG = /<El([A-Z][A-Za-z0-9]*)[\s/>]/g
const DIRECTIVE = /\sv-(loading|popover|infinite-scroll)[\s=>]/g
const LIBRARY_IMPORT = /import\s*\{([^}]*)\}\s*from\s*['"]element-plus['"]/g

const kebab = (pascal: string) => pascal.replace(/\B([A-Z])/g, '-$1').toLowerCase()

/** The library's component folders that `source` uses: tags, directives and names imported from the library. */
export function componentsIn(source: string): Set<string> {
  const found = new Set<string>()
  for (const [, name] of source.matchAll(TAG)) found.add(name)
  for (const [, name] of source.matchAll(PASCAL_TAG)) found.add(kebab(name))
  for (const [, name] of source.matchAll(DIRECTIVE)) found.add(name)
  for (const [, names] of source.matchAll(LIBRARY_IMPORT))
    for (const part of names.split(',')) {
      const m = /^\s*El([A-Z][A-Za-z0-9]*)\b/.exec(part)
      if (m) found.add(kebab(m[1]))
    }
  return found
}

export interface LibraryFiles {
  /** Folder of the library's ES components: `<name>/style/css.mjs` each. */
  componentsDir: string
  /** Folder of the per-component sheets (`base.css`, `el-<name>.css`). */
  themeDir: string
  /** The whole sheet, whose order the result follows. */
  wholeSheet: string
}

/** The sheets that `components` need, their own and their parts', in the whole sheet's order. */
export function styleSheetsFor(components: Iterable<string>, files: LibraryFiles): string[] {
  const sheets = new Set<string>()
  const seen = new Set<string>()
  const visit = (component: string) => {
    if (seen.has(component)) return
    seen.add(component)
    const entry = join(files.componentsDir, component, 'style', 'css.mjs')
    // Parts without a sheet of their own (a select's options are styled by the select).
    if (!existsSync(entry)) return
    for (const [, spec] of readFileSync(entry, 'utf8').matchAll(/import\s+['"]([^'"]+)['"]/g)) {
      const part = /^\.\.\/\.\.\/([^/]+)\/style\/css\.mjs$/.exec(spec)
      const sheet = /\/theme-chalk\/([^/]+\.css)$/.exec(spec)
      if (part) visit(part[1])
      else if (sheet) sheets.add(sheet[1])
      else throw new Error(`Element Plus styles: ${entry} imports ${spec}, which is neither a part nor a sheet`)
    }
  }
  for (const component of components) visit(component)
  // A sheet's place is where its own block's rule (`.el-menu{…}` in el-menu.css) stands in the
  // whole sheet, or its first class rule (sheets repeat rules of the base); empty ones are left out.
  const place = new Map<string, number>()
  for (const sheet of sheets) {
    const text = readFileSync(join(files.themeDir, sheet), 'utf8')
    if (!text.trim()) continue
    const block = sheet.replace(/\.css$/, '')
    const own = new RegExp(`(?:^|\\})(\\.${block}\\{[^{}]*\\})`).exec(text)
    const rule = (own ?? /(?:^|\})(\.[^{}@]+\{[^{}]*\})/.exec(text))?.[1]
    const at = rule ? files.wholeSheet.indexOf(rule) : -1
    if (at < 0) throw new Error(`Element Plus styles: no class rule of ${sheet} is in the whole sheet, so its place is unknown`)
    place.set(sheet, at)
  }
  return [...place.keys()].sort((a, b) => place.get(a)! - place.get(b)! || a.localeCompare(b))
}

/**
 * Serves `virtual:element-plus-styles`: imports of the library's sheets that
 * the views below `dir` use, in the whole sheet's order.
 */
export function elementPlusStyles(options: { dir: string; library: string }): Plugin {
  const files: LibraryFiles = {
    componentsDir: join(options.library, 'es', 'components'),
    themeDir: join(options.library, 'theme-chalk'),
    wholeSheet: '',
  }
  return {
    name: 'tavrin-element-plus-styles',
    resolveId(id) {
      return id === ELEMENT_PLUS_STYLES_MODULE ? RESOLVED_ID : undefined
    },
    load(id) {
      if (id !== RESOLVED_ID) return undefined
      files.wholeSheet ||= readFileSync(join(options.library, 'dist', 'index.css'), 'utf8')
      const components = new Set<string>()
      for (const file of viewSources(options.dir)) {
        this.addWatchFile(file)
        for (const name of componentsIn(readFileSync(file, 'utf8'))) components.add(name)
      }
      return styleSheetsFor(components, files)
        .map((sheet) => `import ${JSON.stringify(join(files.themeDir, sheet))}\n`)
        .join('')
    },
  }
}
