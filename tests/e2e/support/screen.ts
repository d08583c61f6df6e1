import { execFileSync } from 'node:child_process'
import { mkdirSync } from 'node:fs'
import { dirname } from 'node:path'

// Screenshots of the whole X screen, taken once the window has painted its page.

/** How many colours the picture holds: an unpainted window over the root is one or two. */
function colourCount(file: string): number {
  return Number(execFileSync('identify', ['-format', '%k', file], { encoding: 'utf8' }).trim())
}

/**
 * Takes a screenshot of the root window into `file`, again and again until it
 * shows a painted page (text and controls give hundreds of colours, a blank
 * window one or two), and fails once `timeoutMs` has passed without one.
 */
export async function screenshotWhenPainted(file: string, timeoutMs = 30_000, minColours = 64): Promise<number> {
  mkdirSync(dirname(file), { recursive: true })
  const deadline = Date.now() + timeoutMs
  for (;;) {
    execFileSync('import', ['-window', 'root', file])
    const colours = colourCount(file)
    if (colours >= minColours) return colours
    if (Date.now() > deadline) throw new Error(`${file}: still ${colours} colours on the screen after ${timeoutMs} ms`)
    await new Promise((r) => setTimeout(r, 250))
  }
}
