// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { defineComponent, h } from 'vue'
import { createMemoryHistory, createRouter, type RouteRecordRaw } from 'vue-router'
import PageArea from './layout/PageArea.vue'
import { madePart, onOpened, onReopened, PAGE_PARTS } from './keptPage'
import { KEPT_PAGES, KeptPages } from './keptPages'

// A page that logs its making, openings and reopenings, and renders one <i> per part made.
function loggingPage(name: string, log: string[]) {
  return defineComponent({
    name,
    setup() {
      log.push(`${name} made`)
      onOpened(() => void log.push(`${name} opened`))
      onReopened(() => void log.push(`${name} reopened`))
      const parts = Array.from({ length: PAGE_PARTS }, (_, i) => madePart(i + 1))
      return () => h('div', { class: `page page-${name}` }, parts.filter((p) => p.value).map(() => h('i')))
    },
  })
}

/** Slices of idle time handed out by the test, one `next()` at a time. */
function manualSlices() {
  const waiting: (() => void)[] = []
  return {
    slice: () => new Promise<void>((resolve) => void waiting.push(resolve)),
    async next() {
      waiting.shift()?.()
      await flushPromises()
    },
    get waiting() {
      return waiting.length
    },
  }
}

async function setup(extra: { failing?: boolean; firstInParts?: boolean; start?: string; after?: Promise<unknown> } = {}) {
  const log: string[] = []
  const pages = Object.fromEntries(['Home', 'A', 'B', 'C'].map((n) => [n, loggingPage(n, log)]))
  const routes: RouteRecordRaw[] = [
    { path: '/', name: 'Home', component: () => Promise.resolve(pages.Home) },
    {
      path: '/a',
      name: 'A',
      component: () => (extra.failing ? Promise.reject(new Error('chunk missing')) : Promise.resolve(pages.A)),
      meta: { ahead: true },
    },
    { path: '/b', name: 'B', component: () => Promise.resolve(pages.B), meta: { ahead: true } },
    { path: '/c', name: 'C', component: () => Promise.resolve(pages.C) },
  ]
  // The tool starts where the history stands; the router goes there once installed.
  const history = createMemoryHistory()
  history.replace(extra.start ?? '/')
  const router = createRouter({ history, routes })
  const slices = manualSlices()
  const kept = new KeptPages(router, slices.slice)
  if (extra.firstInParts) kept.showFirstPageInParts(extra.after)
  const Root = defineComponent({ render: () => h('main', { class: 'page-area' }, [h(PageArea)]) })
  const wrapper = mount(Root, { attachTo: document.body, global: { plugins: [router], provide: { [KEPT_PAGES as symbol]: kept } } })
  const navigation = router.isReady()
  const reports: string[] = []
  // Runs `work` to its end, handing out slices meanwhile; `each` sees the page after each slice.
  const drive = async (work: Promise<unknown>, each: () => void = () => {}) => {
    let over = false
    void work.finally(() => (over = true))
    await flushPromises()
    while (!over) {
      each()
      await slices.next()
    }
    await work
  }
  const partsOf = (name: string) => document.querySelectorAll(`.page-${name} i`).length
  const ahead = () => [...document.querySelectorAll('.page-ahead .page')].map((e) => e.className.replace('page page-', ''))
  const shown = () => document.querySelector('.page-shown .page')?.className.replace('page page-', '')
  const prepare = () => kept.prepareAhead((message) => void reports.push(message))
  // Settles once no page is being made in parts.
  const madeWhole = () =>
    new Promise<void>((resolve) => {
      const check = () => (kept.making.value ? setTimeout(check) : resolve())
      check()
    })
  return { log, router, kept, slices, wrapper, navigation, reports, drive, partsOf, ahead, shown, prepare, madeWhole }
}

beforeEach(() => {
  document.body.innerHTML = ''
})

describe('pages made ahead', () => {
  it('are made out of sight a part per slice, never opened, then put away', async () => {
    const t = await setup()
    await t.navigation
    await flushPromises()
    const seen: string[] = []
    const look = () => {
      const [page] = t.ahead()
      const entry = page ? `${page}:${t.partsOf(page)}` : '-'
      if (seen.at(-1) !== entry) seen.push(entry)
    }
    await t.drive(t.prepare(), look)
    look()
    const parts = (page: string) => Array.from({ length: PAGE_PARTS + 1 }, (_, i) => `${page}:${i}`)
    expect(seen).toEqual(['-', ...parts('A'), '-', ...parts('B'), '-'])
    expect(t.log).toEqual(['Home made', 'Home opened', 'A made', 'B made'])
    expect(t.shown()).toBe('Home')
    // Put away: neither is in the document; C, not marked, is not even loaded.
    expect(document.querySelectorAll('.page')).toHaveLength(1)
    expect(t.kept.made.value).toEqual(['Home', 'A', 'B'])
    expect(t.kept.component('C')).toBeUndefined()
    expect(t.reports).toEqual([])

    // Opened, a page made ahead is the one made then: its first opening is a reopening.
    await t.router.push('/a')
    await flushPromises()
    expect(t.shown()).toBe('A')
    expect(t.partsOf('A')).toBe(PAGE_PARTS)
    expect(t.log.slice(4)).toEqual(['A opened', 'A reopened'])
  })

  it.each([
    ['before its turn', 0],
    ['while it is made', 3],
  ])('a page opened %s opens as any page does and is not made again', async (_when, slicesFirst) => {
    const t = await setup()
    await t.navigation
    const preparing = t.prepare()
    await flushPromises()
    // A's load, then its parts.
    for (let i = 0; i < slicesFirst; i++) await t.slices.next()
    expect(t.ahead()).toEqual(slicesFirst ? ['A'] : [])
    const opening = t.router.push('/a')
    await t.drive(opening)
    expect(t.shown()).toBe('A')
    expect(t.ahead()).toEqual([])
    expect(t.partsOf('A')).toBe(PAGE_PARTS)
    await t.drive(preparing)
    expect(t.shown()).toBe('A')
    const made = slicesFirst ? ['A made', 'A opened', 'A reopened'] : ['A made', 'A opened']
    expect(t.log.filter((l) => l.startsWith('A'))).toEqual(made)
    // The next page is still made ahead.
    expect(t.log).toContain('B made')
    expect(t.log).not.toContain('B opened')
  })

  it('a page that fails to load is reported and the next is made', async () => {
    const t = await setup({ failing: true })
    await t.navigation
    await t.drive(t.prepare())
    expect(t.reports).toEqual(['提前准备页面 /a 失败: chunk missing'])
    expect(t.kept.made.value).toEqual(['Home', 'B'])
  })

  it('the page the tool starts on shows a part per slice, and opens once it has them all', async () => {
    const t = await setup({ firstInParts: true, start: '/b' })
    await t.drive(t.navigation)
    const seen: string[] = []
    await t.drive(
      t.madeWhole(),
      () => seen.push(`${t.shown()}:${t.partsOf('B')}:${t.log.includes('B opened')}`),
    )
    expect([...new Set(seen)]).toEqual(Array.from({ length: PAGE_PARTS }, (_, i) => `B:${i + 1}:false`))
    expect(t.ahead()).toEqual([])
    expect(t.partsOf('B')).toBe(PAGE_PARTS)
    expect(t.log).toEqual(['B made', 'B opened'])
    // Made already: not made again ahead.
    await t.drive(t.prepare())
    expect(t.log.filter((l) => l === 'B made')).toHaveLength(1)
  })

  it.each([
    ['settles', (wait: { resolve: () => void }) => wait.resolve()],
    ['fails', (wait: { reject: (e: Error) => void }) => wait.reject(new Error('script failed'))],
  ])('the first page waits for the work it must not share a task with, and shows once that %s', async (_how, settle) => {
    let resolve = () => {}
    let reject: (e: Error) => void = () => {}
    const after = new Promise<void>((ok, fail) => ((resolve = ok), (reject = fail)))
    const t = await setup({ firstInParts: true, start: '/b', after })
    await flushPromises()
    for (let i = 0; i < 3; i++) await t.slices.next()
    expect(t.partsOf('B')).toBe(0)
    expect(t.kept.making.value).toBeNull()
    settle({ resolve, reject })
    await t.drive(t.navigation)
    await t.drive(t.madeWhole())
    expect(t.partsOf('B')).toBe(PAGE_PARTS)
    expect(t.log).toEqual(['B made', 'B opened'])
  })

  it('a page chosen before the first one shows opens whole, at once', async () => {
    const t = await setup({ firstInParts: true, start: '/b' })
    await t.drive(t.router.push('/a'))
    expect(t.shown()).toBe('A')
    expect(t.partsOf('A')).toBe(PAGE_PARTS)
    expect(t.log).toEqual(['A made', 'A opened'])
  })
})
