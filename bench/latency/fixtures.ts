// The latency benchmark's files: pictures of two phone sizes (a busy noisy background
// with two plain blocks side by side in the lower part, the colours 找色, 去背景 and 反转
// work on), a template cut from the picture for 找图, an icon, and a copy of the
// project-bench's fixture project whose build prints many lines.
import { cpSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { encodePng, type PixelFn } from '../../tests/e2e/support/png.ts'

export const SIZES = [
  { width: 720, height: 1280 },
  { width: 1080, height: 2400 },
] as const

export interface ColourPoint {
  x: number
  y: number
  rgb: [number, number, number]
}

export interface PictureFixture {
  width: number
  height: number
  path: string
  template: { path: string; name: string }
  /** Block A's middle, then block B's: the colour list's two rows. */
  colors: ColourPoint[]
}

const A: [number, number, number] = [230, 30, 30]
const B: [number, number, number] = [30, 30, 230]

// Grey noise far from both block colours, so that only the blocks match them.
const noise = (x: number, y: number) => {
  let h = Math.imul(x * 374761393 + y * 668265263, 1274126177) >>> 0
  h = Math.imul(h ^ (h >>> 13), 1274126177) >>> 0
  return [96 + (h & 63), 96 + ((h >>> 8) & 63), 96 + ((h >>> 16) & 63), 255]
}

function layout(width: number, height: number) {
  const w = Math.round(width / 4)
  const h = Math.round(height / 10)
  const a = { x: Math.round(width / 4), y: Math.round(height * 0.7), w, h }
  return { a, b: { ...a, x: a.x + w } }
}

function pixels(width: number, height: number): PixelFn {
  const { a, b } = layout(width, height)
  const inside = (r: typeof a, x: number, y: number) => x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h
  return (x, y) => (inside(a, x, y) ? [...A, 255] : inside(b, x, y) ? [...B, 255] : noise(x, y))
}

export function writePictures(dir: string, sizes: readonly { width: number; height: number }[] = SIZES): PictureFixture[] {
  return sizes.map(({ width, height }) => {
    const path = join(dir, `picture-${width}x${height}.png`)
    const pixel = pixels(width, height)
    writeFileSync(path, encodePng(width, height, pixel))
    const { a, b } = layout(width, height)
    // 120 x 80 across block A's top-left corner: noise on two sides, so it is found once.
    const t = { x: a.x - 60, y: a.y - 40, w: 120, h: 80 }
    const name = `template-${width}x${height}.png`
    writeFileSync(join(dir, name), encodePng(t.w, t.h, (x, y) => pixel(t.x + x, t.y + y)))
    const middle = (r: typeof a) => ({ x: r.x + (r.w >> 1), y: r.y + (r.h >> 1) })
    return {
      width,
      height,
      path,
      template: { path: join(dir, name), name },
      colors: [
        { ...middle(a), rgb: A },
        { ...middle(b), rgb: B },
      ],
    }
  })
}

export function writeIcon(dir: string): string {
  const path = join(dir, 'icon.png')
  writeFileSync(path, encodePng(16, 16, () => [64, 158, 255, 255]))
  return path
}

/** A copy of bench/projects/fixture named `name` under `dir`. */
export function copyProject(root: string, dir: string, name: string): string {
  const folder = join(dir, name)
  cpSync(join(root, 'bench/projects/fixture'), folder, { recursive: true })
  return folder
}
