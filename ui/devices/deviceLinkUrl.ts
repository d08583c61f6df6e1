/** The two link paths a phone serves on its port. */
export type LinkPath = '/wsSys' | '/wsApp'

const MAX_PORT = 65_535

/**
 * "ws://{ip}:{port}{path}", refused unless the text parses back to exactly that host,
 * port and path: an address that smuggles in a port, user info, a query or a
 * fragment never reaches a socket.
 */
export function deviceLinkUrl(ip: string, port: number, path: LinkPath): string {
  if (!Number.isInteger(port) || port < 1 || port > MAX_PORT) throw new Error(`无效的端口: ${String(port)}`)
  const text = `ws://${ip}:${port}${path}`
  if (typeof ip !== 'string' || ip === '' || !sameTarget(text, ip, port, path)) {
    throw new Error(`无效的设备地址: ${String(ip)}`)
  }
  return text
}

function sameTarget(text: string, ip: string, port: number, path: string): boolean {
  let url: URL
  try {
    url = new URL(text)
  } catch {
    return false
  }
  // The parser leaves out the scheme's default port.
  const expectedPort = port === 80 ? '' : String(port)
  return (
    url.protocol === 'ws:' &&
    url.username === '' &&
    url.password === '' &&
    url.search === '' &&
    url.hash === '' &&
    url.pathname === path &&
    url.port === expectedPort &&
    sameHost(url.hostname, ip)
  )
}

// Host names compare without case; a bracketed IPv6 address may come back in its
// shortest form, so it only has to be one address of hex digits, colons and dots.
function sameHost(parsed: string, given: string): boolean {
  if (parsed.toLowerCase() === given.toLowerCase()) return true
  return /^\[[0-9A-Fa-f:.]+\]$/.test(given) && parsed.startsWith('[')
}
