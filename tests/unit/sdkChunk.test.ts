import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { build, type Rollup } from 'vite'
import { sdkChunk } from '../../tools/vite/sdkChunk.ts'

// A small app with the same layout: ui/ with its loader, sdk/ with a start-up module.
const BASE: Record<string, string> = {
  'ui/index.html': '<script type="module" src="/main.ts"></script>',
  'ui/sdkModule.ts': "export const loadSdk = () => import('../sdk/index.ts')",
  'ui/page.ts': "export const page = 'page'",
  'sdk/index.ts': "export class TavAndroid { name = 'device' }\nexport { waitForOpenCv } from './image/opencv.ts'",
  'sdk/image/opencv.ts': 'export const waitForOpenCv = () => Promise.resolve((globalThis as any).cv)',
}

async function buildApp(files: Record<string, string>) {
  const root = mkdtempSync(join(tmpdir(), 'tavrin-sdk-chunk-'))
  for (const [path, text] of Object.entries({ ...BASE, ...files })) {
    mkdirSync(dirname(join(root, path)), { recursive: true })
    writeFileSync(join(root, path), text)
  }
  const plugin = sdkChunk({
    sdkDir: join(root, 'sdk'),
    uiDir: join(root, 'ui'),
    loader: join(root, 'ui/sdkModule.ts'),
    startUpModules: [join(root, 'sdk/image/opencv.ts')],
  })
  const out = (await build({ root: join(root, 'ui'), configFile: false, logLevel: 'silent', plugins: [plugin], build: { write: false } })) as Rollup.RollupOutput
  return out.output.flatMap((c) => (c.type === 'chunk' ? [c.fileName] : []))
}

const MAIN = "import { page } from './page.ts'\nimport { loadSdk } from './sdkModule.ts'\n"

describe('the SDK chunk check', () => {
  it.each<[string, Record<string, string>]>([
    ['the loader only', { 'ui/main.ts': `${MAIN}loadSdk().then((s) => console.log(page, new s.TavAndroid()))` }],
    ['a type-only import', { 'ui/main.ts': `${MAIN}import type { TavAndroid } from '../sdk/index.ts'\nlet d: TavAndroid | null = null\nloadSdk().then(() => console.log(page, d))` }],
    ['the start-up module imported directly', { 'ui/main.ts': `${MAIN}import { waitForOpenCv } from '../sdk/image/opencv.ts'\nwaitForOpenCv()\nloadSdk()` }],
  ])('passes with %s, the SDK in its own chunk', async (_name, files) => {
    const chunks = await buildApp(files)
    expect(chunks.filter((c) => /^assets\/sdk-[\w-]+\.js$/.test(c))).toHaveLength(1)
  })

  it.each<[string, Record<string, string>, RegExp]>([
    ['a value imported from the SDK', { 'ui/main.ts': `${MAIN}import { TavAndroid } from '../sdk/index.ts'\nconsole.log(new TavAndroid(), page, loadSdk)` }, /folded into the entry chunk assets\/index-.*sdk\/index\.ts[\s\S]*ui\/main\.ts imports the SDK/],
    ['a second dynamic import', { 'ui/main.ts': `${MAIN}import('./page.ts').then(() => loadSdk())`, 'ui/page.ts': "export const page = 'p'\nexport const again = () => import('../sdk/index.ts')" }, /ui\/page\.ts imports the SDK \(sdk\/index\.ts\)/],
  ])('fails on %s', async (_name, files, message) => {
    await expect(buildApp(files)).rejects.toThrow(message)
  })
})
