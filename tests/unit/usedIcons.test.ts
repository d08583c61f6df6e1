import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import * as iconSet from '@element-plus/icons-vue'
import { afterEach, describe, expect, it } from 'vitest'
import { iconNamesIn, usedIcons, USED_ICONS_MODULE } from '../../tools/vite/usedIcons.ts'

// The icons registered for the views: every icon a view names by string or by
// tag must be found, or it renders as nothing.

const ICONS = new Set(Object.keys(iconSet))

describe('the icons a source names', () => {
  it.each([
    ['a button icon by name', '<el-button size="small" icon="Download" @click="x">导出</el-button>', ['Download']],
    ['an icon in a script object', "const entries = [{ path: '/', icon: 'Connection' }, { icon: 'Folder' }]", ['Connection', 'Folder']],
    ['names picked by a condition', "icon: props.sidebarCollapsed ? 'Expand' : 'Fold',", ['Expand', 'Fold']],
    ['a template literal', 'const icon = `HomeFilled`', ['HomeFilled']],
    ['a tag in a template', '<el-icon><ArrowLeft /></el-icon><el-icon><ArrowRight/></el-icon>', ['ArrowLeft', 'ArrowRight']],
    ['a kebab-case tag', '<el-icon><folder-opened></folder-opened></el-icon>', ['FolderOpened']],
    ['a tag with attributes on the next line', '<CopyDocument\n  class="x" />', ['CopyDocument']],
    ['a capitalised word that is no icon', "const label = 'Tavrin'; <MyWidget />", []],
    ['an icon name inside a longer text', "'Close the Plus dialog' + 'Pluses'", []],
    ['a library component tag', '<el-menu-item index="/">', []],
  ])('%s', (_, source, names) => {
    expect([...iconNamesIn(source, ICONS)].sort()).toEqual([...names].sort())
  })
})

describe('the used-icons module', () => {
  let dir = ''
  afterEach(() => {
    if (dir) rmSync(dir, { recursive: true, force: true })
    dir = ''
  })

  function load(files: Record<string, string>) {
    dir = mkdtempSync(join(tmpdir(), 'used-icons-'))
    for (const [name, text] of Object.entries(files)) {
      mkdirSync(join(dir, name, '..'), { recursive: true })
      writeFileSync(join(dir, name), text)
    }
    const plugin = usedIcons({ dir, from: '@element-plus/icons-vue', iconSet })
    const watched: string[] = []
    const hook = <T>(h: unknown) => h as (this: { addWatchFile(f: string): void }, id: string) => T
    const id = hook<string | undefined>(plugin.resolveId).call({ addWatchFile: () => {} }, USED_ICONS_MODULE)
    const text = hook<string>(plugin.load).call({ addWatchFile: (f) => watched.push(f) }, id!)
    return { text, watched: watched.map((f) => f.slice(dir.length + 1)) }
  }

  it('gathers names from views in nested folders, once each, leaving tests out', () => {
    const { text, watched } = load({
      'shell/SideBar.vue': "<script setup>const e = [{ icon: 'Picture' }, { icon: 'List' }]</script>",
      'shell/layout/TitleBar.vue': "<template><el-icon><component :is=\"'Close'\" /></el-icon></template>",
      'projects/ProjectTool.vue': '<el-button icon="Plus" /><el-button icon="Picture" />',
      'image/ImageTool.test.ts': "const icon = 'Delete'",
      'image/notes.md': "'Setting'",
    })
    expect(text).toBe(
      'import { Close, List, Picture, Plus } from "@element-plus/icons-vue"\nexport default { Close, List, Picture, Plus }\n',
    )
    expect(watched).toEqual(['projects/ProjectTool.vue', 'shell/SideBar.vue', 'shell/layout/TitleBar.vue'])
  })

  it('is an empty object when no view names an icon', () => {
    expect(load({ 'App.vue': '<template><div /></template>' }).text).toBe('export default {}\n')
  })
})
