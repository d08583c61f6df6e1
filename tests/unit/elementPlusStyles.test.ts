import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { describe, expect, it } from 'vitest'
import {
  componentsIn,
  elementPlusStyles,
  ELEMENT_PLUS_STYLES_MODULE,
  styleSheetsFor,
  type LibraryFiles,
} from '../../tools/vite/elementPlusStyles.ts'

// The style sheet of the library's components that the views use: every
// component found, with the parts it draws, and the rules in the whole sheet's
// order, or what shows changes.

const library = dirname(createRequire(import.meta.url).resolve('element-plus/package.json'))
const files: LibraryFiles = {
  componentsDir: join(library, 'es', 'components'),
  themeDir: join(library, 'theme-chalk'),
  wholeSheet: readFileSync(join(library, 'dist', 'index.css'), 'utf8'),
}

describe('the library components a source uses', () => {
  it.each([
    ['tags', '<el-table :data="rows" size="small"><el-table-column type="selection" /></el-table>', ['table', 'table-column']],
    ['a tag with a digit', '<el-tree-v2\n  ref="tree" :data="nodes" />', ['tree-v2']],
    ['a PascalCase tag', '<ElButton type="primary">x</ElButton>', ['button']],
    ['a directive', '<el-table v-loading="busy">', ['table', 'loading']],
    ['script imports, types left out', "import { ElMessage, ElMessageBox, type TooltipInstance } from 'element-plus'", ['message', 'message-box']],
    ['an import over lines', "import {\n  ElNotification,\n  provideGlobalConfig,\n} from 'element-plus'", ['notification']],
    ['imports from elsewhere', "import { ElMessage } from './fake'; import { Plus } from '@element-plus/icons-vue'", []],
    ['class names and words', '<div class="el-table-wrapper"> el-button </div>', []],
  ])('%s', (_, source, components) => {
    expect([...componentsIn(source)].sort()).toEqual([...components].sort())
  })
})

describe('the sheets for a set of components', () => {
  it('follow the whole sheet, not the order of use: the selection column before the table', () => {
    const a = styleSheetsFor(['table', 'table-column'], files)
    const b = styleSheetsFor(['table-column', 'table'], files)
    expect(a).toEqual(b)
    expect(a.indexOf('el-table-column.css')).toBeLessThan(a.indexOf('el-table.css'))
    expect(a[0]).toBe('base.css')
  })

  it.each([
    ['a select draws options, tags and a scrolling popper', 'select', ['el-option.css', 'el-popper.css', 'el-scrollbar.css', 'el-tag.css', 'el-select.css']],
    ['a table draws checkboxes and tooltips', 'table', ['el-checkbox.css', 'el-popper.css', 'el-table.css']],
    ['a confirm box draws buttons and an input over an overlay', 'message-box', ['el-button.css', 'el-input.css', 'el-overlay.css', 'el-message-box.css']],
  ])('%s', (_, component, sheets) => {
    expect(styleSheetsFor([component], files)).toEqual(expect.arrayContaining(['base.css', ...sheets]))
  })

  it('leaves out parts without a sheet and sheets without rules', () => {
    const sheets = styleSheetsFor(['tooltip', 'no-such-part'], files)
    expect(sheets).not.toContain('el-tooltip.css')
    expect(sheets).toContain('el-popper.css')
  })
})

it('serves imports of the sheets the views below a folder use', () => {
  const dir = mkdtempSync(join(tmpdir(), 'ep-styles-'))
  try {
    writeFileSync(join(dir, 'Page.vue'), '<template><el-button /><el-tag /></template>')
    writeFileSync(join(dir, 'Page.test.ts'), "const t = '<el-table />'")
    const plugin = elementPlusStyles({ dir, library })
    const hook = <T>(h: unknown) => h as (this: { addWatchFile(f: string): void }, id: string) => T
    const id = hook<string>(plugin.resolveId).call({ addWatchFile: () => {} }, ELEMENT_PLUS_STYLES_MODULE)
    const text = hook<string>(plugin.load).call({ addWatchFile: () => {} }, id)
    const imported = [...text.matchAll(/^import "(.*)"$/gm)].map(([, path]) => path.slice(files.themeDir.length + 1))
    expect(imported).toEqual(['base.css', 'el-button.css', 'el-tag.css'])
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
})
