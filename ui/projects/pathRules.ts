// Which folder texts name a place on their own, whatever the tool's working folder.

const WINDOWS_ABSOLUTE = [
  /^[A-Za-z]:[\\/]/, // a drive and its root: C:\work, C:/work
  /^[\\/]{2}[^\\/]+[\\/][^\\/]+/, // a share: \\server\share
]

/**
 * An absolute path on this platform: on Windows a drive with its root or a network
 * share ("C:work" and "\work" hang on the current drive and folder); elsewhere a
 * path from "/".
 */
export function isAbsolutePath(path: string, windows: boolean): boolean {
  return windows ? WINDOWS_ABSOLUTE.some((pattern) => pattern.test(path)) : path.startsWith('/')
}
