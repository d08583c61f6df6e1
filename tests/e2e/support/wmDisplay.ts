import { execFileSync, spawn, type ChildProcess } from 'node:child_process'
import { mkdirSync, statSync } from 'node:fs'
import { dirname } from 'node:path'
import { afterAll, beforeAll } from 'vitest'
import { until } from './until'

// A private X display with a window manager, as a person's desktop has one, and the
// few things a test does to the probe's window there: find it, resize it, point at
// it, type on it, photograph it.

export interface WmDisplay {
  /** ":N" */
  display: string
  /** The caller's environment with DISPLAY set to this display. */
  env: NodeJS.ProcessEnv
  stop(): Promise<void>
}

/** Starts Xvfb (1600 × 1000) and openbox on it; resolves once the manager has taken the screen. */
export async function startWmDisplay(): Promise<WmDisplay> {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  })
  const display = await new Promise<string>((resolve, reject) => {
    let text = ''
    ;(xvfb.stdio[3] as NodeJS.ReadableStream).on('data', (d) => {
      text += d
      if (text.includes('\n')) resolve(':' + text.trim())
    })
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended with ${code} before it named its display`)))
  })
  const env = { ...process.env, DISPLAY: display }
  const wm: ChildProcess = spawn('openbox', ['--sm-disable'], { env, stdio: 'ignore' })
  const ended = (p: ChildProcess) => (p.exitCode !== null || p.signalCode !== null ? Promise.resolve() : new Promise<void>((r) => p.once('exit', () => r())))
  const stop = async () => {
    wm.kill('SIGTERM')
    await ended(wm)
    xvfb.kill('SIGTERM')
    await ended(xvfb)
  }
  // A manager that never takes the screen leaves nothing running behind the failure.
  await until(
    'the window manager on ' + display,
    () => {
      try {
        return execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env }).toString()
      } catch {
        return ''
      }
    },
    (out) => out.includes('window id'),
    20_000,
  ).catch(async (e: unknown) => {
    await stop()
    throw e
  })
  return { display, env, stop }
}

/** A window-manager display for the tests of the calling block: started before them, stopped after them. */
export function wmDisplayFixture(): { readonly env: NodeJS.ProcessEnv } {
  let wm: WmDisplay | undefined
  beforeAll(async () => {
    wm = await startWmDisplay()
  })
  afterAll(async () => {
    await wm?.stop()
  })
  return {
    get env() {
      if (!wm) throw new Error('the window-manager display is not up')
      return wm.env
    },
  }
}

/** The X side of one program's main window on a display. */
export class XWindow {
  private constructor(
    readonly id: string,
    private readonly env: NodeJS.ProcessEnv,
  ) {}

  /** Waits for the visible window of process `pid`. */
  static async of(pid: number, env: NodeJS.ProcessEnv, ms = 30_000): Promise<XWindow> {
    const id = await until(
      `a window of process ${pid}`,
      () => {
        try {
          return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { env }).toString().trim().split('\n').at(-1) ?? ''
        } catch {
          return ''
        }
      },
      (v) => v !== '',
      ms,
    )
    return new XWindow(id, env)
  }

  private x(...args: string[]): string {
    return execFileSync('xdotool', args, { env: this.env }).toString()
  }

  /** Position and size of the window's client area on the screen. */
  geometry(): { x: number; y: number; width: number; height: number } {
    const out = Object.fromEntries(
      this.x('getwindowgeometry', '--shell', this.id)
        .trim()
        .split('\n')
        .map((l) => l.split('=')),
    )
    return { x: Number(out.X), y: Number(out.Y), width: Number(out.WIDTH), height: Number(out.HEIGHT) }
  }

  resize(width: number, height: number): void {
    this.x('windowsize', '--sync', this.id, String(width), String(height))
  }

  /** Moves the pointer to a point given in the window's own (page) pixels. */
  pointAt(px: number, py: number): void {
    const g = this.geometry()
    const x = Math.round(g.x + px)
    const y = Math.round(g.y + py)
    // `mousemove --sync` waits for a motion that never comes when the pointer is there already.
    const at = this.x('getmouselocation', '--shell')
    if (at.includes(`X=${x}\n`) && at.includes(`Y=${y}\n`)) return
    this.x('mousemove', '--sync', String(x), String(y))
  }

  /** Drags with the main button from one page point to another, in a few steps. */
  drag(from: [number, number], to: [number, number], steps = 6): void {
    this.pointAt(...from)
    this.x('mousedown', '1')
    for (let i = 1; i <= steps; i++) this.pointAt(from[0] + ((to[0] - from[0]) * i) / steps, from[1] + ((to[1] - from[1]) * i) / steps)
    this.x('mouseup', '1')
  }

  /** Gives the window the keyboard and presses `keys` (xdotool names, e.g. "Return") `delayMs` apart. */
  press(keys: string[], delayMs = 12): void {
    this.x('windowactivate', '--sync', this.id)
    this.x('key', '--delay', String(delayMs), ...keys)
  }

  /** A PNG of the window into `file`; fails on a picture too small to show a page. */
  screenshot(file: string): string {
    mkdirSync(dirname(file), { recursive: true })
    execFileSync('import', ['-window', this.id, file], { env: this.env })
    if (statSync(file).size < 10_000) throw new Error(`${file}: ${statSync(file).size} bytes, no painted page`)
    return file
  }
}
