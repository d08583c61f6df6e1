import type { Browser, Page, Route } from 'playwright-core'
import type { TestFront } from './testfront'
import { serveUiBuild } from './uiTestBuild'

/** The page path of one bridge command on the test front. */
export const ipcPath = (cmd: string) => `/__ipc/${encodeURIComponent(cmd)}`

const MANIFEST = '/latest-tool-version.json'

export interface AppPage {
  page: Page
  /** How the page's update-manifest request ended: 'answered' or 'failed'. */
  manifest: Promise<string>
  /** Requests held back or answered in the browser, by command. */
  held: Map<string, Route[]>
  /** The page's diagnostic console lines, in order. */
  console: string[]
}

export interface AppPageOptions {
  /** The page path to open (default "/"). */
  path?: string
  /** A UI build to serve (from `buildUiForDocs`); default: the front's embedded UI. */
  dist?: string
  /** Commands whose requests wait until the test lets them go. */
  hold?: string[]
  /** Commands answered in the browser instead of by the host. */
  answer?: Record<string, { ok: boolean; body: unknown }>
  /** OpenCV's script: an empty one keeps pages quick where OpenCV plays no part. */
  opencv?: 'empty' | 'real'
}

/**
 * Opens the application in a new browser context on the test front's origin, with
 * the host's page scripts, and waits until it is mounted. Close it with
 * `page.context().close()`.
 */
export async function openAppPage(browser: Browser, front: TestFront, options: AppPageOptions = {}): Promise<AppPage> {
  // Pages from a test build come through the browser, so Chromium cannot tell
  // they live on the loopback address like the documentation server.
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, permissions: ['local-network-access'] })
  if (options.dist) await serveUiBuild(context, front.url, options.dist, (url) => url.pathname.startsWith('/__'), front.headers)
  else
    await context.route(
      (url) => url.origin === front.url,
      (route) => route.continue({ headers: { ...route.request().headers(), ...front.headers } }),
    )
  if ((options.opencv ?? 'empty') === 'empty')
    await context.route(`${front.url}/opencv.js`, (route) => route.fulfill({ contentType: 'text/javascript', body: '' }))
  const held = new Map<string, Route[]>()
  const keep = (cmd: string, route: Route) => void held.set(cmd, [...(held.get(cmd) ?? []), route])
  for (const cmd of options.hold ?? []) await context.route(front.url + ipcPath(cmd), (route) => keep(cmd, route))
  for (const [cmd, { ok, body }] of Object.entries(options.answer ?? {}))
    await context.route(front.url + ipcPath(cmd), (route) => {
      keep(cmd, route)
      return route.fulfill({
        status: 200,
        headers: {
          'Content-Type': 'application/json',
          'Tavrin-Response': ok ? 'ok' : 'error',
          'Access-Control-Expose-Headers': 'Tavrin-Response',
        },
        body: JSON.stringify(body),
      })
    })
  for (const script of front.scripts.init) await context.addInitScript({ content: script })
  const page = await context.newPage()
  const lines: string[] = []
  page.on('console', (m) => void lines.push(m.text()))
  const manifest = new Promise<string>((resolve) => {
    page.on('response', (r) => r.url().endsWith(MANIFEST) && resolve('answered'))
    page.on('requestfailed', (r) => r.url().endsWith(MANIFEST) && resolve('failed'))
  })
  await page.goto(front.url + (options.path ?? '/'), { waitUntil: 'domcontentloaded' })
  await pageLoaded(page)
  return { page, manifest, held, console: lines }
}

/** Waits until the application has mounted (again, after a reload). */
export const pageLoaded = (page: Page) =>
  page.waitForFunction(() => (window as unknown as { PAGE_LOADED?: boolean }).PAGE_LOADED === true)
