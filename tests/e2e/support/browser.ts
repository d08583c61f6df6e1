import { chromium, type Browser } from 'playwright-core'

// Debian's chromium package; never a downloaded browser.
export const CHROMIUM = process.env.TAVRIN_CHROMIUM ?? '/usr/bin/chromium'

// The flags keep Chromium off the network it cannot reach here.
export async function launchChromium(): Promise<Browser> {
  return chromium.launch({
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
    ],
  })
}
