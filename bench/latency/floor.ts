// The latency benchmark's floor: a bare WebKitGTK window (bench/startup/bare_webview.c)
// showing bench/latency/floor.html, whose block changes colour on each click, set beside
// the product's window so that neither covers the other. Its click is measured as the
// product's are: an XTest click, then the block watched until still.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process'
import type { ClickWatch, Rect, Settled, WindowPlace } from './clickWatch.ts'

const SIZE = { width: 320, height: 240 }
const GAP = 10

/**
 * Whether the host's web view composites here, as the host decides it (without a GPU render
 * node it paints without compositing): asked of `paintMode`, the build's bench/paint-mode.
 */
export function hostComposites(paintMode: string): boolean {
  let answer: string
  try {
    answer = execFileSync(paintMode, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }).trim()
  } catch (e) {
    throw new Error(`the host's paint mode (${paintMode}): ${(e as Error).message}`)
  }
  if (answer === 'composited' || answer === 'uncomposited') return answer === 'composited'
  throw new Error(`the host's paint mode (${paintMode}) answered ${JSON.stringify(answer)}, not composited or uncomposited`)
}

const overlaps = (a: Rect, b: Rect) =>
  a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height

export class Floor {
  private place!: WindowPlace
  private stderr = ''

  private constructor(
    private readonly child: ChildProcess,
    private readonly watch: ClickWatch,
  ) {
    child.stderr?.on('data', (d) => (this.stderr = (this.stderr + d).slice(-2000)))
  }

  /** `composites`: as the host's window paints (`hostComposites`). */
  static async start(watch: ClickWatch, bare: string, page: string, composites: boolean): Promise<Floor> {
    // The floor paints by the same road as the product's window, so the two compare.
    const env = composites ? process.env : { ...process.env, WEBKIT_DISABLE_COMPOSITING_MODE: '1' }
    const child = spawn(bare, ['--page', page, '--size', `${SIZE.width}x${SIZE.height}`], { stdio: ['ignore', 'ignore', 'pipe'], env })
    const floor = new Floor(child, watch)
    try {
      floor.place = await watch.waitForWindow(child.pid!)
    } catch (e) {
      floor.stop()
      throw new Error(`the floor window: ${(e as Error).message} ${floor.stderr}`)
    }
    return floor
  }

  get where(): WindowPlace {
    return this.place
  }

  /** Moves the window off `other` when they overlap (to the right, below, or a free corner). */
  async keepClearOf(other: Rect): Promise<void> {
    this.place = await this.watch.locate(this.child.pid!)
    if (!overlaps(this.place, other)) return
    const screen = await this.watch.screen()
    const { width, height } = this.place
    const spots = [
      { x: other.x + other.width + GAP, y: other.y },
      { x: other.x, y: other.y + other.height + GAP },
      { x: screen.width - width, y: 0 },
      { x: screen.width - width, y: screen.height - height },
      { x: 0, y: screen.height - height },
      { x: 0, y: 0 },
    ]
    const spot = spots.find(
      (s) => s.x >= 0 && s.y >= 0 && s.x + width <= screen.width && s.y + height <= screen.height && !overlaps({ ...s, width, height }, other),
    )
    if (!spot) throw new Error(`no room for the floor window beside ${JSON.stringify(other)} on ${screen.width}x${screen.height}`)
    await this.watch.move(this.place.window, spot.x, spot.y)
    const deadline = performance.now() + 5000
    for (;;) {
      this.place = await this.watch.locate(this.child.pid!)
      if (!overlaps(this.place, other)) return
      if (performance.now() > deadline) throw new Error(`the floor window stayed at ${JSON.stringify(this.place)}, over the product's`)
      await new Promise((r) => setTimeout(r, 100))
    }
  }

  /** One click in the middle of the block, watched over the whole block. */
  click(): Promise<Settled> {
    const p = this.place
    const centre = { kind: 'click' as const, x: p.x + Math.floor(p.width / 2), y: p.y + Math.floor(p.height / 2) }
    return this.watch.act(p.window, centre, { region: p }, { deadlineMs: 5000 })
  }

  stop(): void {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGTERM')
  }
}
