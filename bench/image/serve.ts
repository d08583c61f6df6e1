// Serves a built page folder and OpenCV's script from 127.0.0.1.
import { readFile } from 'node:fs/promises'
import { createServer } from 'node:http'
import { createRequire } from 'node:module'
import { extname, join, normalize } from 'node:path'

const opencv = createRequire(import.meta.url).resolve('opencv-js-wasm/opencv.js')
const types: Record<string, string> = { '.html': 'text/html', '.js': 'text/javascript' }

export async function serveDir(dir: string): Promise<{ url: string; close(): Promise<void> }> {
  const server = createServer(async (req, res) => {
    const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname
    const file = path === '/opencv.js' ? opencv : join(dir, normalize(path === '/' ? '/index.html' : path))
    if (file !== opencv && !file.startsWith(dir)) return void res.writeHead(404).end()
    const body = await readFile(file).catch(() => null)
    if (!body) return void res.writeHead(404).end()
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' }).end(body)
  })
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
  const port = (server.address() as { port: number }).port
  return { url: `http://127.0.0.1:${port}/`, close: () =>
      new Promise((resolve) => {
        server.close(() => resolve())
        server.closeAllConnections()
      }),
  }
}
