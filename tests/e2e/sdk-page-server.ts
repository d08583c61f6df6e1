// Builds the SDK test page with Vite and serves it, with OpenCV's script, from
// 127.0.0.1 for the browser suite and the benchmark.
import { readFile } from 'node:fs/promises'
import { createServer, type Server } from 'node:http'
import { createRequire } from 'node:module'
import { extname, join, normalize } from 'node:path'
import { build } from 'vite'
import vue from '@vitejs/plugin-vue'
import { repoRoot } from './sdk-phone.ts'

const root = join(repoRoot, 'tests/e2e/sdk-page/')
const outDir = join(repoRoot, 'build/e2e/sdk-page/')
const opencv = createRequire(import.meta.url).resolve('opencv-js-wasm/opencv.js')
const types: Record<string, string> = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css' }

export interface PageServer {
  url: string
  close(): Promise<void>
}

/**
 * Builds a page folder (by default the SDK test page) with the application's aliases,
 * any `alias` of its own, and single-file components, and serves it.
 */
export async function servePage(pageRoot = root, pageOut = outDir, alias: Record<string, string> = {}): Promise<PageServer> {
  await build({
    root: pageRoot,
    configFile: false,
    logLevel: 'warn',
    plugins: [vue()],
    resolve: { alias: { ...Object.fromEntries(['link', 'sdk', 'ui'].map((dir) => ['@' + dir, join(repoRoot, dir)])), ...alias } },
    build: { outDir: pageOut, emptyOutDir: true },
  })
  const server: Server = createServer(async (req, res) => {
    const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname
    const file = path === '/opencv.js' ? opencv : join(pageOut, normalize(path === '/' ? '/index.html' : path))
    if (!file.startsWith(pageOut) && file !== opencv) {
      res.writeHead(404).end()
      return
    }
    try {
      const body = await readFile(file)
      res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' }).end(body)
    } catch {
      res.writeHead(404).end()
    }
  })
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
  const port = (server.address() as { port: number }).port
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  }
}
