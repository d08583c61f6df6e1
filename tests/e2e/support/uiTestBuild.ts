import { existsSync, mkdtempSync, readFileSync, statSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { extname, join, normalize } from 'node:path'
import { fileURLToPath } from 'node:url'
import { createServer } from 'node:http'
import type { AddressInfo } from 'node:net'
import type { BrowserContext } from 'playwright-core'

const ROOT = fileURLToPath(new URL('../../..', import.meta.url))

/** Builds the UI with its documentation server pointed at `docsBase`; answers the output folder. */
export async function buildUiForDocs(docsBase: string): Promise<string> {
  const { build } = await import('vite')
  const outDir = mkdtempSync(join(tmpdir(), 'tavrin-ui-'))
  const before = process.env.VITE_TAVRIN_DOCS_BASE
  process.env.VITE_TAVRIN_DOCS_BASE = docsBase
  try {
    await build({ configFile: join(ROOT, 'vite.config.ts'), logLevel: 'warn', build: { outDir, emptyOutDir: true } })
  } finally {
    if (before === undefined) delete process.env.VITE_TAVRIN_DOCS_BASE
    else process.env.VITE_TAVRIN_DOCS_BASE = before
  }
  return outDir
}

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
}

/** The file the host would answer for a page path: the file itself, else the entry page. */
function uiFile(dir: string, pathname: string): { body: Buffer; type: string } {
  let file = join(dir, normalize(decodeURIComponent(pathname)).replace(/^(\.\.[/\\])+/, ''))
  if (!existsSync(file) || statSync(file).isDirectory()) file = join(dir, 'index.html')
  return { body: readFileSync(file), type: TYPES[extname(file)] ?? 'application/octet-stream' }
}

/**
 * Serves the files of `dir` for the page paths of `origin`; requests that
 * `passThrough` picks go on to the real server.
 */
export async function serveUiBuild(
  context: BrowserContext,
  origin: string,
  dir: string,
  passThrough: (url: URL) => boolean,
): Promise<void> {
  await context.route(
    (url) => url.origin === origin,
    async (route) => {
      const url = new URL(route.request().url())
      if (passThrough(url) || route.request().method() !== 'GET') return route.continue()
      const { body, type } = uiFile(dir, url.pathname)
      await route.fulfill({ status: 200, headers: { 'Content-Type': type }, body })
    },
  )
}

/** A plain HTTP server on 127.0.0.1 for the files of `dir`; answers its origin and a close function. */
export async function startUiServer(dir: string): Promise<{ origin: string; close: () => Promise<void> }> {
  const server = createServer((req, res) => {
    const { body, type } = uiFile(dir, new URL(req.url ?? '/', 'http://x').pathname)
    res.writeHead(200, { 'Content-Type': type }).end(body)
  })
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', () => resolve()))
  const { port } = server.address() as AddressInfo
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () =>
      new Promise((resolve) => {
        server.closeAllConnections()
        server.close(() => resolve())
      }),
  }
}
