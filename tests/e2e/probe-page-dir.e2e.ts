import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { describe, expect, it } from 'vitest'
import { probeFixture } from './support/probeFixture'

// The probe host with --page-dir (how the UI benchmarks put their pages in the real
// window): the folder's files on the application's scheme, the embedded ones behind them,
// nothing from outside the folder.

const probe = probeFixture()

describe('the probe host serving a page folder', () => {
  it('serves the folder first, then the embedded files, and nothing outside the folder', async () => {
    const root = mkdtempSync(join(tmpdir(), 'tavrin-page-dir-'))
    const dir = join(root, 'page')
    mkdirSync(join(dir, 'sub'), { recursive: true })
    writeFileSync(join(dir, 'index.html'), '<!doctype html><title>bench page</title><p>own</p>')
    writeFileSync(join(dir, 'sub', 'data.json'), '{"from":"folder"}')
    writeFileSync(join(root, 'secret.txt'), 'outside')
    probe.start(
      `onPage('load', async () => {
        const get = async (path) => {
          const r = await fetch(path)
          return [r.status, r.headers.get('content-type'), (await r.text()).slice(0, 20)]
        }
        await report({
          title: document.title,
          bridge: typeof window.__TAVRIN_BRIDGE__.invoke,
          own: await get('/sub/data.json'),
          embedded: (await fetch('/opencv.js')).status,
          leaked: (await get('/%2e%2e%2fsecret.txt'))[2] === 'outside',
        })
        await window.__TAVRIN_BRIDGE__.invoke('plugin:window|close', { label: 'main' })
      })`,
      { args: ['--page-dir', dir] },
    )
    const data = await probe.report(60_000)
    expect(data).toEqual({
      title: 'bench page',
      bridge: 'function',
      own: [200, 'application/json', '{"from":"folder"}'],
      embedded: 200,
      leaked: false,
    })
    expect(await probe.exited()).toBe(0)
  })
})
