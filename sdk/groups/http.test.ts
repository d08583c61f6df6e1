import { describe, expect, it } from 'vitest'
import { InitConfig, RunModel } from '../device/config.ts'
import { TavAndroid } from '../device/tavAndroid.ts'
import { FakeLink, fakeRuntime } from '../testing/fakeLink.ts'
import { TavHttpHeaders, TavHttpResponse } from './httpResponse.ts'

describe('http fetch', () => {
  it.each([
    ['no options', {}, '{"url":"http://x/","method":"GET","headers":{},"body":"","timeout":30000,"redirect":"follow","credentials":"include"}', 35000],
    ['timeout 0 means the default', { timeout: 0 }, '{"url":"http://x/","method":"GET","headers":{},"body":"","timeout":30000,"redirect":"follow","credentials":"include"}', 35000],
    ['every option', { method: 'POST', headers: { a: 'b' }, body: 'q', timeout: 5000, redirect: 'manual', credentials: 'omit' },
      '{"url":"http://x/","method":"POST","headers":{"a":"b"},"body":"q","timeout":5000,"redirect":"manual","credentials":"omit"}', 10000],
  ])('%s', async (_n, options, data, linkTimeout) => {
    const app = new FakeLink()
    app.answer = () => ({ status: 404, statusText: 'Not Found', url: 'http://x/', redirected: false })
    const android = new TavAndroid(new InitConfig(RunModel.model_adb, app, undefined), fakeRuntime())
    const res = await android.http.fetch('http://x/', options)
    expect(app.sent).toEqual([{ kind: 'fun', app: 'http', fun: 'fetch', json: `{"app":"http","fun":"fetch","data":${data}}`, timeout: linkTimeout }])
    expect(res.ok).toBe(false)
    expect(res.status).toBe(404)
    expect(await res.text()).toBe('')
  })
})

describe('TavHttpHeaders', () => {
  const headers = new TavHttpHeaders({ 'Content-Type': ['text/plain'], 'X-Mixed': ['a'], 'x-MIXED': ['b'], Single: 'v' as never })

  it.each([
    ['get content-type', (h: TavHttpHeaders) => h.get('content-type'), 'text/plain'],
    ['get of a case-merged name', (h: TavHttpHeaders) => h.get('X-MIXED'), 'a, b'],
    ['getAll of a case-merged name, in order', (h: TavHttpHeaders) => h.getAll('x-mixed'), ['a', 'b']],
    ['getAll of a missing name', (h: TavHttpHeaders) => h.getAll('nope'), []],
    ['get of a missing name', (h: TavHttpHeaders) => h.get('nope'), undefined],
    ['has ignores case', (h: TavHttpHeaders) => h.has('CONTENT-type'), true],
    ['entries in order', (h: TavHttpHeaders) => h.entries(), [['content-type', 'text/plain'], ['x-mixed', 'a, b'], ['single', 'v']]],
    ['keys', (h: TavHttpHeaders) => h.keys(), ['content-type', 'x-mixed', 'single']],
    ['values', (h: TavHttpHeaders) => h.values(), ['text/plain', 'a, b', 'v']],
  ])('%s', (_n, read, want) => {
    expect(read(headers)).toEqual(want)
  })

  it('forEach gives (joined value, name)', () => {
    const seen: string[] = []
    headers.forEach((v, k) => seen.push(k + '=' + v))
    expect(seen).toEqual(['content-type=text/plain', 'x-mixed=a, b', 'single=v'])
  })
})

describe('TavHttpResponse body', () => {
  const reply = (body?: string) =>
    new TavHttpResponse({ status: 200, statusText: 'OK', headers: { 'Content-Type': ['application/json'] }, url: 'u', redirected: true, body })

  it.each([
    ['UTF-8 text', btoa(String.fromCharCode(...new TextEncoder().encode('{"a":"中"}'))), '{"a":"中"}'],
    ['bytes that are not UTF-8 become one character each', btoa('\xff\xfeA'), '\xff\xfeA'],
    ['no body', undefined, ''],
  ])('text() of %s', async (_n, body, text) => {
    const res = reply(body)
    expect(res.bodyUsed).toBe(false)
    expect(await res.text()).toBe(text)
    expect(res.bodyUsed).toBe(true)
    expect(await res.text()).toBe(text)
  })

  it('json, blob and arrayBuffer read the same bytes', async () => {
    const res = reply(btoa('{"n":1}'))
    expect(res.ok).toBe(true)
    expect(await res.json()).toEqual({ n: 1 })
    const blob = await res.blob()
    expect(blob.type).toBe('application/json')
    expect(await blob.text()).toBe('{"n":1}')
    expect(new TextDecoder().decode(await res.arrayBuffer())).toBe('{"n":1}')
    expect((await reply().arrayBuffer()).byteLength).toBe(0)
    await expect(reply(btoa('nope')).json()).rejects.toThrow()
  })
})
