import { describe, expect, it } from 'vitest'
import { checkForUpdate, compareVersions, parseUpdateManifest, trimVersion, type UpdateCheckDeps } from './updateCheck'

const BASE = 'https://docs.example.test'

describe('compareVersions', () => {
  it.each([
    ['0.1.10', '0.1.9', 1],
    ['0.1.9', '0.1.10', -1],
    ['0.1', '0.1.0', 0],
    ['0.1.0', '0.1', 0],
    ['v0.1.1', '0.1.1', 0],
    ['V0.1.1', ' 0.1.1 ', 0],
    ['1.0.0-beta', '1.0.0', 0],
    ['0.1.1', '0.1.2', -1],
    ['0.2', '0.1.99', 1],
    ['1..2', '1.0.2', 0],
    ['x.1', '0.1', 0],
    ['0.-1', '0.0', -1],
    ['0. +3', '0.3', 0],
    ['', '0', 0],
  ])('%j vs %j → %i', (a, b, want) => {
    expect(compareVersions(a, b)).toBe(want)
  })
})

describe('trimVersion', () => {
  it.each([
    ['  v0.1.2 ', '0.1.2'],
    ['V1.0', '1.0'],
    ['vv1', 'v1'],
    ['0.1.1', '0.1.1'],
    ['\n0.3\t', '0.3'],
    ['', ''],
  ])('%j → %j', (text, want) => {
    expect(trimVersion(text)).toBe(want)
  })
})

describe('parseUpdateManifest', () => {
  it.each([
    ['leading v and spaces', { version: ' v0.1.2 ', url: ' /download ', note: ' 修复 \n' }, { version: '0.1.2', url: '/download', note: '修复', downloadUrl: `${BASE}/download` }],
    ['note missing', { version: '0.1.2', url: '/d' }, { version: '0.1.2', url: '/d', note: '', downloadUrl: `${BASE}/d` }],
    ['note not text', { version: '0.1.2', url: '/d', note: 5 }, { version: '0.1.2', url: '/d', note: '', downloadUrl: `${BASE}/d` }],
    ['other keys ignored', { version: '1', url: '/d?x=1', extra: true }, { version: '1', url: '/d?x=1', note: '', downloadUrl: `${BASE}/d?x=1` }],
  ])('%s', (_name, value, want) => {
    expect(parseUpdateManifest(value, BASE)).toEqual(want)
  })

  it.each([
    ['null', null],
    ['a text', '0.1.2'],
    ['an array', ['0.1.2', '/d']],
    ['version missing', { url: '/d' }],
    ['url missing', { version: '0.1.2' }],
    ['version a number', { version: 0.2, url: '/d' }],
    ['url not text', { version: '0.1.2', url: ['/d'] }],
    ['version blank', { version: '  ', url: '/d' }],
    ['version only a v', { version: 'v', url: '/d' }],
    ['url blank', { version: '0.1.2', url: ' \t' }],
    ['url with userinfo', { version: '0.1.2', url: '@evil.example/x' }],
    ['url two slashes', { version: '0.1.2', url: '//x' }],
    ['url slash backslash', { version: '0.1.2', url: '/\\evil.example' }],
    ['url host suffix', { version: '0.1.2', url: '.evil.example' }],
    ['url relative', { version: '0.1.2', url: 'download' }],
    ['url absolute', { version: '0.1.2', url: 'https://evil.example/' }],
  ])('%s gives no update', (_name, value) => {
    expect(parseUpdateManifest(value, BASE)).toBeNull()
  })
})

function deps(over: Partial<UpdateCheckDeps> & { body?: string; status?: number } = {}): UpdateCheckDeps {
  const { body = '{"version":"0.1.2","url":"/d"}', status = 200, ...rest } = over
  return {
    getVersion: async () => '0.1.1',
    fetch: async () => new Response(body, { status }),
    manifestUrl: `${BASE}/latest-tool-version.json`,
    baseUrl: BASE,
    ...rest,
  }
}

describe('checkForUpdate', () => {
  it('offers a newer version and fetches without the cache', async () => {
    const calls: [unknown, RequestInit | undefined][] = []
    const info = await checkForUpdate(
      deps({
        getVersion: async () => 'v0.1.1',
        fetch: async (input, init) => {
          calls.push([input, init])
          return new Response('{"version":"v0.1.2","url":"/dl","note":"n"}')
        },
      }),
    )
    expect(info).toEqual({ version: '0.1.2', url: '/dl', note: 'n', downloadUrl: `${BASE}/dl` })
    expect(calls).toEqual([[`${BASE}/latest-tool-version.json`, { method: 'GET', cache: 'no-store' }]])
  })

  it.each([
    ['same version', deps({ body: '{"version":"V0.1.1 ","url":"/d"}' })],
    ['older on the server', deps({ body: '{"version":"0.1.0","url":"/d"}' })],
    ['status 404', deps({ status: 404 })],
    ['status 500', deps({ status: 500 })],
    ['body not JSON', deps({ body: '<html>' })],
    ['JSON not an object', deps({ body: '"0.1.2"' })],
    ['unsafe url', deps({ body: '{"version":"0.1.2","url":"@evil.example"}' })],
    ['network down', deps({ fetch: async () => Promise.reject(new TypeError('Failed to fetch')) })],
    ['version request fails', deps({ getVersion: async () => Promise.reject('Command not found') })],
  ])('%s gives none', async (_name, d) => {
    expect(await checkForUpdate(d)).toBeNull()
  })
})
