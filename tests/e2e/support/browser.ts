import { createServer, type AddressInfo } from 'node:net'
import { chromium, type Browser } from 'playwright-core'

// Debian's chromium package; never a downloaded browser.
export const CHROMIUM = process.env.TAVRIN_CHROMIUM ?? '/usr/bin/chromium'

/** A loopback port that drops every connection: where Chromium's own background requests end. */
async function requestSink(): Promise<{ port: number; close(): void }> {
  const server = createServer((socket) => socket.destroy())
  await new Promise<void>((resolve, reject) => server.once('error', reject).listen(0, '127.0.0.1', resolve))
  server.unref()
  return { port: (server.address() as AddressInfo).port, close: () => server.close() }
}

// The flags keep Chromium off the network it cannot reach here. It still calls
// its update and account hosts despite them, so everything but loopback goes
// through a proxy that is a sink on this machine.
export async function launchChromium(): Promise<Browser> {
  const sink = await requestSink()
  const browser = await chromium
    .launch({
      executablePath: CHROMIUM,
      headless: true,
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        `--proxy-server=http://127.0.0.1:${sink.port}`,
        '--proxy-bypass-list=127.0.0.0/8;localhost',
      ],
    })
    .catch((e: unknown) => {
      sink.close()
      throw e
    })
  browser.on('disconnected', () => sink.close())
  return browser
}
