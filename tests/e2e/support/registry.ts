// A real npm registry on loopback for the project manager's suites: verdaccio in
// this process, behind a small proxy that serves it under the registry path the
// tool uses, counts requests and can go offline; plus an npm set-up confined to a
// temporary folder.
import { execFile } from 'node:child_process'
import { cpSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs'
import http from 'node:http'
import type { AddressInfo, Socket } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { promisify } from 'node:util'

const run = promisify(execFile)
export const REGISTRY_PATH = '/tavrin/ts/-/packages/'
const FIXTURES = fileURLToPath(new URL('../../fixtures/registry', import.meta.url))

export interface TestRegistry {
  /** The registry address the tool is built with: http://host:port/tavrin/ts/-/packages/ */
  url: string
  /** Requests seen by the proxy, as "METHOD path" with the registry path stripped. */
  requests: string[]
  setOffline(offline: boolean): void
  /** While refusing, nothing listens on the registry's port: every connection is refused. */
  setRefusing(refusing: boolean): Promise<void>
  /** Requests whose path holds one of these texts are answered 503. */
  failing: Set<string>
  /** Environment for npm: everything under `home`, nothing reaching outside. */
  npmEnv: Record<string, string>
  home: string
  stop(): Promise<void>
}

async function listen(server: http.Server, host: string): Promise<number> {
  await new Promise<void>((resolve, reject) => {
    server.once('error', reject)
    server.listen(0, host, () => resolve())
  })
  return (server.address() as AddressInfo).port
}

export async function startRegistry(host = '127.0.0.31'): Promise<TestRegistry> {
  const root = mkdtempSync(join(tmpdir(), 'tavrin-registry-'))
  const { runServer } = await import('verdaccio')
  const verdaccio: http.Server = await runServer({
    self_path: join(root, 'config.yaml'),
    storage: join(root, 'storage'),
    auth: { htpasswd: { file: join(root, 'htpasswd'), max_users: 10 } },
    uplinks: {},
    packages: { '@tavrin/*': { access: '$all', publish: '$authenticated' }, '**': { access: '$all' } },
    web: { enable: false },
    middlewares: { audit: { enabled: false } },
    url_prefix: REGISTRY_PATH,
    log: { type: 'stdout', format: 'pretty', level: 'error' },
  } as never)
  const backendPort = await listen(verdaccio, host)

  const requests: string[] = []
  let offline = false
  const failing = new Set<string>()
  const sockets = new Set<Socket>()
  const proxy = http.createServer((req, res) => {
    const path = req.url ?? '/'
    const inner = path.startsWith(REGISTRY_PATH) ? '/' + path.slice(REGISTRY_PATH.length) : null
    if (inner === null) {
      res.writeHead(404).end()
      return
    }
    requests.push(`${req.method} ${decodeURIComponent(inner)}`)
    if ([...failing].some((f) => decodeURIComponent(inner).includes(f))) {
      res.writeHead(503).end('unavailable')
      return
    }
    const upstream = http.request(
      { host, port: backendPort, method: req.method, path: inner, headers: req.headers },
      (answer) => {
        res.writeHead(answer.statusCode ?? 502, answer.headers)
        answer.pipe(res)
      },
    )
    upstream.on('error', (e) => res.writeHead(502).end(String(e)))
    req.pipe(upstream)
  })
  proxy.on('connection', (socket) => {
    if (offline) return socket.destroy()
    sockets.add(socket)
    socket.on('close', () => sockets.delete(socket))
  })
  const port = await listen(proxy, host)
  const url = `http://${host}:${port}${REGISTRY_PATH}`

  const home = join(root, 'home')
  mkdirSync(join(home, 'prefix', 'bin'), { recursive: true })
  const npmEnv: Record<string, string> = {
    HOME: home,
    npm_config_userconfig: join(home, '.npmrc'),
    npm_config_cache: join(home, 'npm-cache'),
    npm_config_prefix: join(home, 'prefix'),
    npm_config_registry: url,
    npm_config_audit: 'false',
    npm_config_fund: 'false',
    npm_config_update_notifier: 'false',
    npm_config_fetch_retries: '0',
    PATH: `${join(home, 'prefix', 'bin')}:${process.env.PATH}`,
  }
  writeFileSync(npmEnv.npm_config_userconfig, '')

  return {
    url,
    requests,
    failing,
    npmEnv,
    home,
    setOffline(value) {
      offline = value
      if (value) for (const s of sockets) s.destroy()
    },
    async setRefusing(value) {
      if (value === !proxy.listening) return
      if (!value) {
        await new Promise<void>((resolve, reject) => {
          proxy.once('error', reject)
          proxy.listen(port, host, () => resolve())
        })
        return
      }
      const closed = new Promise((r) => proxy.close(r))
      for (const s of sockets) s.destroy()
      await closed
    },
    async stop() {
      for (const s of sockets) s.destroy()
      await new Promise((r) => proxy.close(r))
      verdaccio.closeAllConnections?.()
      await new Promise((r) => verdaccio.close(r))
    },
  }
}

async function login(registry: TestRegistry): Promise<string> {
  const r = await fetch(`${registry.url}-/user/org.couchdb.user:tester`, {
    method: 'PUT',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ name: 'tester', password: 'tester-password' }),
  })
  const body = (await r.json()) as { token?: string }
  if (!body.token) throw new Error(`registry login failed: ${r.status} ${JSON.stringify(body)}`)
  return body.token
}

/** Publishes one fixture folder under `name` and `version` (a copy; the fixture stays as it is). */
async function publish(registry: TestRegistry, npmrc: string, fixture: string, name: string, version: string) {
  const dir = mkdtempSync(join(tmpdir(), 'tavrin-publish-'))
  cpSync(join(FIXTURES, fixture), dir, { recursive: true })
  const manifest = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'))
  writeFileSync(join(dir, 'package.json'), JSON.stringify({ ...manifest, name, version }, null, 2))
  const npmrcTemplate = join(dir, 'template', '_npmrc')
  try {
    writeFileSync(npmrcTemplate, readFileSync(npmrcTemplate, 'utf8').replace('@REGISTRY@', registry.url))
  } catch {
    // Only the SDK has a template.
  }
  await run('npm', ['publish', '--userconfig', npmrc, '--registry', registry.url, '--tag', 'latest'], {
    cwd: dir,
    env: { ...process.env, ...registry.npmEnv, npm_config_userconfig: npmrc },
  })
}

export const SDK_VERSIONS = ['1.0.0', '1.1.0', '1.2.0']
export const PLUGINS = ['@tavrin/tavrin-plugin-opencv', '@tavrin/tavrin-plugin-paddleocr']
export const PLUGIN_VERSIONS = ['1.0.0', '1.1.0']

/** The fixture packages: the SDK's versions, the link package, two plug-ins with two versions, the packer. */
export async function publishFixtures(registry: TestRegistry): Promise<void> {
  const token = await login(registry)
  const npmrc = join(registry.home, 'publish.npmrc')
  const authority = registry.url.replace(/^http:/, '')
  writeFileSync(npmrc, `${authority}:_authToken=${token}\n`)
  const inOrder = async (steps: (() => Promise<void>)[]) => {
    for (const step of steps) await step()
  }
  await publish(registry, npmrc, 'tavlink', '@tavrin/tavlink', '1.0.0')
  await Promise.all([
    inOrder(SDK_VERSIONS.map((v) => () => publish(registry, npmrc, 'sdk', '@tavrin/tavrin_sdk', v))),
    ...PLUGINS.map((p) => inOrder(PLUGIN_VERSIONS.map((v) => () => publish(registry, npmrc, 'plugin', p, v)))),
    publish(registry, npmrc, 'packer', '@tavrin/tavrin-plugin-apk-packer-linux', '1.0.0'),
  ])
}
