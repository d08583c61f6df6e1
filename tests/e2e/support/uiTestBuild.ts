import { existsSync, mkdtempSync, readFileSync, statSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { extname, join, normalize } from 'node:path'
import { fileURLToPath } from 'node:url'
import type { BrowserContext } from 'playwright-core'

const ROOT = fileURLToPath(new URL('../../..', import.meta.url))

/** Builds the UI with its documentation server pointed at `docsBase`; answers the output folder. */
export function buildUiForDocs(docsBase: string): Promise<string> {
  // The project page asks its registry at opening: a closed loopback port unless the run names one.
  const registry = process.env.VITE_TAVRIN_REGISTRY_URL ?? 'http://127.0.0.31:48731/tavrin/ts/-/packages/'
  return buildUiWith({ VITE_TAVRIN_DOCS_BASE: docsBase, VITE_TAVRIN_REGISTRY_URL: registry })
}

/** Builds the UI with the given build-time settings (VITE_TAVRIN_*); answers the output folder. */
export async function buildUiWith(settings: Record<string, string>): Promise<string> {
  const { build } = await import('vite')
  const outDir = mkdtempSync(join(tmpdir(), 'tavrin-ui-'))
  const before = Object.fromEntries(Object.keys(settings).map((k) => [k, process.env[k]]))
  Object.assign(process.env, settings)
  try {
    await build({ configFile: join(ROOT, 'vite.config.ts'), logLevel: 'warn', build: { outDir, emptyOutDir: true } })
  } finally {
    for (const [k, v] of Object.entries(before)) {
      if (v === undefined) delete process.env[k]
      else process.env[k] = v
    }
  }
  return outDir
}

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.wasm': 'application/wasm',
}

/** The file the host would answer for a page path: the file itself, else the entry page. */
function uiFile(dir: string, pathname: string): { body: Buffer; type: string } {
  let file = join(dir, normalize(decodeURIComponent(pathname)).replace(/^(\.\.[/\\])+/, ''))
  if (!existsSync(file) || statSync(file).isDirectory()) file = join(dir, 'index.html')
  return { body: readFileSync(file), type: TYPES[extname(file)] ?? 'application/octet-stream' }
}

/**
 * Serves the files of `dir` for the page paths of `origin`; requests that
 * `passThrough` picks go on to the real server with `headers` added.
 */
export async function serveUiBuild(
  context: BrowserContext,
  origin: string,
  dir: string,
  passThrough: (url: URL) => boolean,
  headers: Record<string, string> = {},
): Promise<void> {
  await context.route(
    (url) => url.origin === origin,
    async (route) => {
      const url = new URL(route.request().url())
      if (passThrough(url) || route.request().method() !== 'GET')
        return route.continue({ headers: { ...route.request().headers(), ...headers } })
      const { body, type } = uiFile(dir, url.pathname)
      await route.fulfill({ status: 200, headers: { 'Content-Type': type }, body })
    },
  )
}
