import { createServer, type Server } from 'node:http'
import type { AddressInfo } from 'node:net'

export interface ManifestReply {
  status: number
  body: string
  /** Whether the answer carries Access-Control-Allow-Origin "*". */
  cors: boolean
}

/** A stand-in documentation server on 127.0.0.1 whose update manifest a test sets. */
export class DocsServer {
  reply: ManifestReply = { status: 404, body: 'not found', cors: true }
  requests: string[] = []
  private constructor(
    private readonly server: Server,
    readonly base: string,
  ) {}

  static async start(host = '127.0.0.1', port = 0): Promise<DocsServer> {
    let self: DocsServer | undefined
    const server = createServer((req, res) => {
      self!.requests.push(`${req.method} ${req.url}`)
      const { status, body, cors } = req.url === '/latest-tool-version.json' ? self!.reply : { status: 404, body: '', cors: true }
      const headers: Record<string, string> = { 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store' }
      if (cors) headers['Access-Control-Allow-Origin'] = '*'
      res.writeHead(status, headers).end(body)
    })
    await new Promise<void>((resolve, reject) => {
      server.once('error', reject)
      server.listen(port, host, () => resolve())
    })
    const address = server.address() as AddressInfo
    self = new DocsServer(server, `http://${host}:${address.port}`)
    return self
  }

  manifest(value: unknown, over: Partial<ManifestReply> = {}): void {
    this.reply = { status: 200, body: JSON.stringify(value), cors: true, ...over }
  }

  close(): Promise<void> {
    this.server.closeAllConnections()
    return new Promise((resolve) => this.server.close(() => resolve()))
  }
}
