// A small PNG encoder for test pictures: 8-bit RGBA, one IDAT, optional gAMA.
import { deflateSync } from 'node:zlib'

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

const u32 = (n: number) => Buffer.from([(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255])

function chunk(type: string, data: Buffer): Buffer {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data])
  return Buffer.concat([u32(data.length), body, u32(crc32(body))])
}

export type PixelFn = (x: number, y: number) => readonly number[]

/** `gamma` adds a gAMA chunk (100000 stands for 1.0). */
export function encodePng(width: number, height: number, pixel: PixelFn, gamma?: number): Buffer {
  const raw = Buffer.alloc(height * (1 + width * 4))
  let at = 0
  for (let y = 0; y < height; y++) {
    raw[at++] = 0
    for (let x = 0; x < width; x++, at += 4) raw.set(pixel(x, y), at)
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', Buffer.concat([u32(width), u32(height), Buffer.from([8, 6, 0, 0, 0])])),
    ...(gamma ? [chunk('gAMA', u32(gamma))] : []),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ])
}

// The image suite's picture, 40 × 30: a gradient, a patch of 128,64,200 at
// (4..9, 4..7) and a mark to search for at (22..29, 12..17).
export const fixturePixel: PixelFn = (x, y) => {
  if (x >= 4 && x < 10 && y >= 4 && y < 8) return [128, 64, 200, 255]
  if (x >= 22 && x < 30 && y >= 12 && y < 18) return [(x * 31) % 256, 240, (y * 47) % 256, 255]
  return [x * 6, y * 8, (x * y * 7) % 256, 255]
}
