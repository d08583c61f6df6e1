import { getAppVersion } from '@ui/host/app'
import { downloadBaseUrl, updateManifestUrl } from './settings'

export interface UpdateInfo {
  version: string
  url: string
  note: string
  downloadUrl: string
}

export function trimVersion(text: string): string {
  return text.trim().replace(/^[vV]/, '')
}

// A part counts by its leading decimal number ("0-beta" is 0, "" and "x" are 0).
function versionPart(part: string | undefined): number {
  const n = Number.parseInt(part ?? '', 10)
  return Number.isNaN(n) ? 0 : n
}

/** 1 when a is newer than b, -1 when older, 0 when the same. */
export function compareVersions(a: string, b: string): number {
  const pa = trimVersion(a).split('.')
  const pb = trimVersion(b).split('.')
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const x = versionPart(pa[i])
    const y = versionPart(pb[i])
    if (x !== y) return x > y ? 1 : -1
  }
  return 0
}

// Only a path on the documentation server itself: one leading "/", not two,
// so the manifest cannot turn the base address into another host.
const SAME_SERVER_PATH = /^\/(?![/\\])/

export function parseUpdateManifest(value: unknown, baseUrl: string = downloadBaseUrl): UpdateInfo | null {
  if (typeof value !== 'object' || value === null) return null
  const manifest = value as Record<string, unknown>
  if (typeof manifest.version !== 'string' || typeof manifest.url !== 'string') return null
  const version = trimVersion(manifest.version)
  const url = manifest.url.trim()
  const note = typeof manifest.note === 'string' ? manifest.note.trim() : ''
  if (!version || !SAME_SERVER_PATH.test(url)) return null
  return { version, url, note, downloadUrl: baseUrl + url }
}

export interface UpdateCheckDeps {
  getVersion: () => Promise<string>
  fetch: typeof fetch
  manifestUrl: string
  baseUrl: string
}

const defaultDeps = (): UpdateCheckDeps => ({
  getVersion: getAppVersion,
  fetch: (input, init) => fetch(input, init),
  manifestUrl: updateManifestUrl,
  baseUrl: downloadBaseUrl,
})

/** The newer version the server offers, or null; never fails and reports nothing. */
export async function checkForUpdate(deps: UpdateCheckDeps = defaultDeps()): Promise<UpdateInfo | null> {
  try {
    const current = trimVersion(await deps.getVersion())
    const response = await deps.fetch(deps.manifestUrl, { method: 'GET', cache: 'no-store' })
    if (!response.ok) return null
    const info = parseUpdateManifest(await response.json(), deps.baseUrl)
    if (!info) return null
    return compareVersions(current, info.version) === -1 ? info : null
  } catch {
    return null
  }
}
