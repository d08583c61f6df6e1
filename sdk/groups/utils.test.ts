import { afterEach, describe, expect, it, vi } from 'vitest'
import { InitConfig, RunModel } from '../device/config.ts'
import { TavAndroid } from '../device/tavAndroid.ts'
import { FakeLink, fakeRuntime } from '../testing/fakeLink.ts'
import type { OcrResult } from './ocr.ts'

function device() {
  const app = new FakeLink('app')
  const sys = new FakeLink('sys')
  const rt = fakeRuntime()
  const android = new TavAndroid(new InitConfig(RunModel.model_adb, app, sys), rt)
  return { android, app, sys, rt }
}

const results = [
  { x: 1, y: 2, text: '设置', qua: 90, label: '设置' },
  { x: 3, y: 4, text: '系统设置', qua: 90, label: '系统设置' },
] as OcrResult[]

describe('OcrUtil', () => {
  it.each([
    ['clickResByLabel exact', 'clickResByLabel', '设置', true, '{"x1":1,"y1":2,"x2":1,"y2":2,"t":1,"downT":0,"upT":0}'],
    ['clickResByLabel missing', 'clickResByLabel', '系统', false, undefined],
    ['clickResByLabelEx contains', 'clickResByLabelEx', '系统', true, '{"x1":3,"y1":4,"x2":3,"y2":4,"t":1,"downT":0,"upT":0}'],
  ] as const)('%s', async (_n, fn, label, clicked, data) => {
    const d = device()
    expect(await d.android.ocrUtil[fn](results, label)).toBe(clicked)
    expect(d.sys.sent.map((s) => (s as { json: string }).json)).toEqual(data ? [`{"app":"touch","fun":"swipe","data":${data}}`] : [])
  })
})

describe('OpenCvUtil.findImgByName', () => {
  function withPhone(findImg: () => unknown) {
    const d = device()
    let reads = 0
    d.android.openCvUtil.readTemplateFile = async () => {
      reads++
      return Uint8Array.of(1, 2, 3)
    }
    d.app.answer = (_g, fun) => {
      if (fun === 'loadImage') return 'tpl'
      if (fun === 'screenshot') return 'scr'
      if (fun === 'findImg') return findImg()
      return undefined
    }
    const sent = () => d.app.sent.map((s) => (s as { json: string }).json.replace(/^\{"app":"opencv",/, ''))
    return { ...d, reads: () => reads, sent }
  }

  it('searches a region, shifts the match to screen coordinates and reuses the template', async () => {
    const d = withPhone(() => ({ x: 10, y: 20, x1: 5, y1: 15, x2: 15, y2: 25 }))
    expect(await d.android.openCvUtil.findImgByName('btn', 100, 200, 300, 400)).toEqual({ x: 110, y: 220, x1: 105, y1: 215, x2: 115, y2: 225 })
    expect(await d.android.openCvUtil.findImgByName('btn', 100, 200)).toEqual({ x: 10, y: 20, x1: 5, y1: 15, x2: 15, y2: 25 })
    expect(d.reads()).toBe(1)
    expect(d.sent()).toEqual([
      '"fun":"loadImage","data":{"base64":"AQID"}}',
      '"fun":"save","data":{"imageId":"tpl"}}',
      '"fun":"screenshot","data":{"x":100,"y":200,"w":200,"h":200}}',
      '"fun":"findImg","data":{"imageId":"scr","smallImageId":"tpl","qua":80}}',
      '"fun":"release","data":{"imageId":"scr"}}',
      '"fun":"screenshot","data":{}}',
      '"fun":"findImg","data":{"imageId":"scr","smallImageId":"tpl","qua":80}}',
      '"fun":"release","data":{"imageId":"scr"}}',
    ])
  })

  it('releases the screen image when findImg fails, and fails', async () => {
    const d = withPhone(() => Promise.reject({ code: -1004, msg: 'x' }))
    await expect(d.android.openCvUtil.findImgByName('btn')).rejects.toEqual({ code: -1004, msg: 'x' })
    expect(d.sent().at(-1)).toBe('"fun":"release","data":{"imageId":"scr"}}')
  })

  it('clickImgByName taps the match and gives false when there is none', async () => {
    const d = withPhone(() => null)
    expect(await d.android.openCvUtil.clickImgByName('btn')).toBe(false)
    expect(d.sys.sent).toEqual([])
  })

  it('does not remember a template the phone would not load', async () => {
    const d = withPhone(() => null)
    const answer = d.app.answer
    d.app.answer = (g, fun, data) => (fun === 'loadImage' ? Promise.reject('bad') : answer(g, fun, data))
    await expect(d.android.openCvUtil.findImgByName('btn')).rejects.toBe('bad')
    expect(d.android.openCvUtil.smallImgMap.size).toBe(0)
  })
})

describe('OpenCvUtil.readTemplateFile', () => {
  afterEach(() => vi.unstubAllGlobals())

  it.each([
    ['a template beside the page', 200, [7, 8], undefined],
    ['a missing template', 404, [], '模板图片读取失败: btn.png (404)'],
  ])('%s', async (_n, status, bytes, error) => {
    const asked: string[] = []
    vi.stubGlobal('location', { href: 'http://127.0.0.1:5173/app/index.html' })
    vi.stubGlobal('fetch', async (url: URL) => {
      asked.push(String(url))
      return new Response(status === 200 ? Uint8Array.from(bytes) : null, { status })
    })
    const read = device().android.openCvUtil.readTemplateFile('btn.png')
    if (error) await expect(read).rejects.toThrow(error)
    else expect([...(await read)]).toEqual(bytes)
    expect(asked).toEqual(['http://127.0.0.1:5173/findImg/btn.png'])
  })
})

describe('node finders', () => {
  it.each([
    ['findView answered with an id', () => 'n7', 'n7', ''],
    ['findView answered with null', () => null, undefined, ''],
    ['findView answered with code -1003', () => Promise.reject({ code: -1003, msg: '没找到' }), undefined, 'findView失败'],
  ])('%s', async (_n, reply, nodeId, diag) => {
    const d = device()
    d.app.answer = reply
    const node = await d.android.tav.findView({ text: '确定' })
    expect(node?.nodeId).toBe(nodeId)
    expect(d.rt.text()).toContain(diag)
  })

  it('findViewEx sends t and waits on the link for t plus a margin', async () => {
    const d = device()
    await d.android.tav.findViewEx({ text: 'a' }, 5000)
    expect(d.app.sent).toEqual([
      { kind: 'fun', app: 'tav', fun: 'findViewEx', json: '{"app":"tav","fun":"findViewEx","data":{"nodeId":-1,"res":{"text":"a"},"t":5000}}', timeout: 10000 },
    ])
  })

  it('list finders keep the reply order and turn failures into an empty list', async () => {
    const d = device()
    d.app.answer = () => [3, 1, 2]
    const nodes = await d.android.tav.findViews({ text: 'a' })
    expect(nodes.map((n) => n.nodeId)).toEqual([3, 1, 2])
    d.app.answer = () => Promise.reject('请求超时')
    expect(await nodes[0].findViewByIds('x')).toEqual([])
    expect((d.app.sent.at(-1) as { json: string }).json).toBe('{"app":"tav","fun":"findViewByIds","data":{"nodeId":3,"id":"x"}}')
    expect(d.rt.lines).toEqual([])
  })

  it('getNode with a null reply gives none; with an id a handle whose requests carry it', async () => {
    const d = device()
    d.app.answer = () => null
    expect(await d.android.tav.getNode()).toBeUndefined()
    d.app.answer = () => 42
    const root = await d.android.tav.getNode()
    await root!.click()
    expect(d.app.sent.map((s) => (s as { json: string }).json)).toEqual([
      '{"app":"tav","fun":"getNode","data":{"windowId":-1}}',
      '{"app":"tav","fun":"getNode","data":{"windowId":-1}}',
      '{"app":"tav","fun":"performAction","data":{"nodeId":42,"code":16}}',
    ])
  })

  it('getChildNode / getParentNode: a failure or null gives none', async () => {
    const d = device()
    d.app.answer = () => 5
    const handle = (await d.android.tav.findViewById('x'))!
    d.app.answer = () => Promise.reject({ code: -1003 })
    expect(await handle.getChildNode(0)).toBeUndefined()
    expect(d.rt.text()).toContain('getChildNode失败')
    d.app.answer = () => null
    expect(await handle.getParentNode()).toBeUndefined()
    d.app.answer = () => 1
    expect((await handle.getParentNode())?.nodeId).toBe(1)
  })

  it.each([
    [[0, 0, 101, 51], '{"x1":51,"y1":26,"x2":51,"y2":26,"t":100,"downT":0,"upT":0}'],
    [[10, 10, 20, 20], '{"x1":15,"y1":15,"x2":15,"y2":15,"t":100,"downT":0,"upT":0}'],
  ])('clickGt on %j taps the centre', async (bounds, data) => {
    const d = device()
    d.app.answer = (_g, fun) => (fun === 'toJson' ? { boundsInScreen: bounds } : 9)
    const node = (await d.android.tav.getNode())!
    await node.clickGt()
    expect(d.sys.sent.map((s) => (s as { json: string }).json)).toEqual([`{"app":"touch","fun":"swipe","data":${data}}`])
    expect(d.rt.slept).toEqual([100])
  })

  it('clickGt without bounds taps nothing', async () => {
    const d = device()
    d.app.answer = (_g, fun) => (fun === 'toJson' ? {} : 9)
    await expect((await d.android.tav.getNode())!.clickGt()).rejects.toThrow()
    expect(d.sys.sent).toEqual([])
  })
})
