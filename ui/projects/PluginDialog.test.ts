// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { defineComponent, h, ref } from 'vue'
import { mountShell } from '@ui/shell/testing/mountShell'
import { recordingToasts } from '@ui/shell/testing/recordingToasts'
import { TOASTS } from '@ui/shell/toasts'
import PluginDialog from './PluginDialog.vue'
import type { ProjectManager, ProjectRecord } from './projectManager'
import { provideProjectPage } from './projectPage'
import { FakeLog } from './testing/fakes'

beforeEach(() => {
  document.body.innerHTML = ''
})

const project = { id: '1', name: 'demo', path: '/w/demo', createTime: '' } as ProjectRecord

/** The dialog open on one project with one plug-in; `answers` answer the questions it asks. */
async function openDialog(answers: boolean[]) {
  const { said, toast } = recordingToasts(answers)
  const calls: string[] = []
  const manager = {
    listInstalledPlugins: async () => [{ name: '@tavrin/tavrin-plugin-opencv', currentVersion: '1.0.0', latestVersion: '1.0.0', canUpdate: false }],
    uninstallPlugin: async (folder: string, pkg: string) => void calls.push(`uninstall ${folder} ${pkg}`),
  } as unknown as ProjectManager
  const dialog = ref<InstanceType<typeof PluginDialog> | null>(null)
  const Page = defineComponent({
    setup() {
      provideProjectPage(async () => manager, new FakeLog())
      return () => h(PluginDialog, { ref: dialog })
    },
  })
  mountShell(Page, { global: { provide: { [TOASTS]: toast } } })
  dialog.value!.open(project)
  await flushPromises()
  return { said, calls }
}

describe('PluginDialog', () => {
  it.each([
    ['confirmed', [true], ['uninstall /w/demo @tavrin/tavrin-plugin-opencv'], ['success 插件卸载成功']],
    ['cancelled or dismissed', [false], [], []],
  ])('卸载 asks first; %s', async (_name, answers, calls, toasts) => {
    const r = await openDialog(answers)
    ;([...document.querySelectorAll('.el-dialog button')].find((b) => b.textContent?.trim() === '卸载') as HTMLButtonElement).click()
    await flushPromises()
    expect(r.said).toEqual(['confirm 卸载插件: 确定卸载插件 @tavrin/tavrin-plugin-opencv 吗？', ...toasts])
    expect(r.calls).toEqual(calls)
  })
})
