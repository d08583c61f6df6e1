// Version texts as npm and package files write them.

export interface VersionInfo {
  currentVersion?: string
  latestVersion?: string
  canUpdate: boolean
}

export function normalizeVersion(version?: string | null): string {
  return (version ?? '').trim().replace(/^[~^]/, '')
}

function numberAtStart(part: string): number {
  const n = Number.parseInt(part, 10)
  return Number.isNaN(n) ? 0 : n
}

export function compareSemver(a: string, b: string): -1 | 0 | 1 {
  const x = normalizeVersion(a)
  const y = normalizeVersion(b)
  if (!x && !y) return 0
  if (!x) return -1
  if (!y) return 1
  const xs = x.split('.')
  const ys = y.split('.')
  for (let i = 0; i < Math.max(xs.length, ys.length); i++) {
    const p = xs[i] === undefined ? 0 : numberAtStart(xs[i])
    const q = ys[i] === undefined ? 0 : numberAtStart(ys[i])
    if (p !== q) return p > q ? 1 : -1
  }
  return 0
}

export function buildVersionInfo(current?: string | null, latest?: string | null): VersionInfo {
  const c = normalizeVersion(current)
  const l = normalizeVersion(latest)
  const info: VersionInfo = { canUpdate: !!c && !!l && compareSemver(c, l) === -1 }
  if (c) info.currentVersion = c
  if (l) info.latestVersion = l
  return info
}

/** `npm view P versions --json` output, newest first; a lone value is a list of one. */
export function parseVersionList(stdout: string): string[] {
  try {
    const parsed: unknown = JSON.parse(stdout.trim())
    if (Array.isArray(parsed)) return parsed.map(String).reverse()
    return parsed === null || parsed === undefined ? [] : [String(parsed)]
  } catch {
    return []
  }
}

const APK_LINE = /APK:\s*(.+\.apk)/

/** The APK path the packer printed, or null. */
export function findApkPath(stdout: string, stderr: string): string | null {
  return APK_LINE.exec(`${stdout}\n${stderr}`)?.[1] ?? null
}
