import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, describe, expect, it } from 'vitest'
import { probeFixture } from './support/probeFixture'
import { screenshotWhenPainted } from './support/screen'

const probe = probeFixture()
const folders: string[] = []

afterEach(() => {
  for (const f of folders.splice(0)) rmSync(f, { recursive: true, force: true })
})

const xdotool = (...args: string[]) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim()

function dialogShown(title: string): boolean {
  try {
    return xdotool('search', '--onlyvisible', '--name', `^${title}$`) !== ''
  } catch {
    return false // xdotool search fails when nothing matches
  }
}

// The X window of the dialog titled `title`, once it is mapped.
async function dialogWindow(title: string, timeoutMs = 20_000): Promise<string> {
  const deadline = Date.now() + timeoutMs
  for (;;) {
    try {
      const ids = xdotool('search', '--onlyvisible', '--name', `^${title}$`).split('\n').filter(Boolean)
      if (ids.length) return ids[ids.length - 1]
    } catch {
      // not there yet
    }
    if (Date.now() > deadline) throw new Error(`no dialog "${title}" within ${timeoutMs} ms`)
    await new Promise((r) => setTimeout(r, 200))
  }
}

describe('file dialogs in the real window', () => {
  it('shows the open dialog over the window and answers the path typed into it', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'tavrin-dialog-'))
    folders.push(dir)
    // ASCII only: xdotool cannot type every character into the chooser reliably.
    const picked = join(dir, 'shot 1.png')
    writeFileSync(picked, 'not really a picture')
    probe.start(`
      onPage('load', async () => {
        const b = window.__TAVRIN_BRIDGE__
        const out = {}
        out.chosen = await b.invoke('plugin:dialog|open', { options: {
          title: 'tavrin-e2e-open', multiple: false,
          filters: [{ name: 'Images', extensions: ['png', 'jpg'] }] } }).catch((e) => 'failed: ' + e)
        if (typeof out.chosen === 'string' && !out.chosen.startsWith('failed')) {
          const bytes = await b.invoke('plugin:fs|read_file', { path: out.chosen }).catch((e) => 'failed: ' + e)
          out.read = typeof bytes === 'string' ? bytes : new TextDecoder().decode(bytes)
        }
        await report(out)
      })
    `)
    await probe.next('loaded')
    const dialog = await dialogWindow('tavrin-e2e-open')
    await screenshotWhenPainted('test-artifacts/open-dialog.png')
    // The keys queue in order, but on a busy machine the chooser may not have its
    // location entry in place for the first of them: until the dialog answers, type
    // the path again over whatever the entry holds.
    let data: Record<string, unknown> | undefined
    for (let attempt = 1; !data; attempt++) {
      xdotool('windowfocus', '--sync', dialog)
      xdotool('key', 'ctrl+l') // the chooser's location entry
      xdotool('key', 'ctrl+a')
      xdotool('type', '--delay', '30', picked)
      xdotool('key', 'Return')
      data = await probe.report(10_000).catch((e) => {
        if (attempt >= 4) throw e
        return undefined
      })
      // Closed but not answered yet: only the answer is left to wait for.
      if (!data && !dialogShown('tavrin-e2e-open')) data = await probe.report(30_000)
    }
    expect(data).toEqual({ chosen: picked, read: 'not really a picture' })
    expect(await probe.stop()).toBe(0)
  }, 120_000)
})
