import { describe, expect, it } from 'vitest'
import { stripColorTags } from './colorTags.ts'

const bytes = (...parts: Array<number[] | string | Uint8Array>) =>
  Uint8Array.from(parts.flatMap((p) => (typeof p === 'string' ? [...p].map((c) => c.charCodeAt(0)) : [...p])))
const be32 = (n: number) => [(n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255]
const le32 = (n: number) => [n & 255, (n >>> 8) & 255, (n >>> 16) & 255, (n >>> 24) & 255]

// A chunk with a made-up CRC: each chunk keeps its own, so the stripper never touches them.
const pngChunk = (type: string, data: number[]) => bytes(be32(data.length), type, data, [1, 2, 3, 4])
const PNG_SIG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]

const jpegSegment = (marker: number, payload: Uint8Array) =>
  bytes([0xff, marker, (payload.length + 2) >> 8, (payload.length + 2) & 255], payload)

const riffChunk = (type: string, data: number[]) => bytes(type, le32(data.length), data, data.length % 2 ? [0] : [])

describe('colour-tag stripper', () => {
  it('drops exactly the PNG colour chunks', () => {
    const ihdr = pngChunk('IHDR', [0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0])
    const text = pngChunk('tEXt', [...'Comment\0gAMA'].map((c) => c.charCodeAt(0)))
    const idat = pngChunk('IDAT', [120, 156, 1, 2, 3])
    const iend = pngChunk('IEND', [])
    const tagged = bytes(
      PNG_SIG,
      ihdr,
      pngChunk('gAMA', be32(100000)),
      pngChunk('cHRM', new Array(32).fill(7)),
      pngChunk('sRGB', [0]),
      pngChunk('iCCP', [65, 0, 0, 1, 2]),
      pngChunk('cICP', [1, 13, 0, 1]),
      text,
      idat,
      iend,
    )
    expect(stripColorTags(tagged)).toEqual(bytes(PNG_SIG, ihdr, text, idat, iend))
  })

  it('drops JPEG ICC profile segments only', () => {
    const app0 = jpegSegment(0xe0, bytes('JFIF\0', [1, 1, 0, 0, 1, 0, 1, 0, 0]))
    const icc = jpegSegment(0xe2, bytes('ICC_PROFILE\0', [1, 1, 9, 9, 9]))
    const mpf = jpegSegment(0xe2, bytes('MPF\0', [1, 2]))
    const dqt = jpegSegment(0xdb, bytes(new Array(65).fill(1)))
    const scan = bytes([0xff, 0xda, 0, 8, 1, 1, 0, 0, 63, 0], [0xe2, 0x12, 0xff, 0x00, 0x34], [0xff, 0xd9])
    const tagged = bytes([0xff, 0xd8], app0, icc, mpf, dqt, scan)
    expect(stripColorTags(tagged)).toEqual(bytes([0xff, 0xd8], app0, mpf, dqt, scan))
  })

  it('drops the WebP ICCP chunk, fixes the RIFF size and clears the ICC flag', () => {
    const vp8x = (flags: number) => riffChunk('VP8X', [flags, 0, 0, 0, 0, 0, 0, 0, 0, 0])
    const iccp = riffChunk('ICCP', [1, 2, 3])
    const vp8l = riffChunk('VP8L', [0x2f, 0, 0, 0, 0x10])
    const webp = (...chunks: Uint8Array[]) => {
      const body = bytes('WEBP', ...chunks)
      return bytes('RIFF', le32(body.length), body)
    }
    expect(stripColorTags(webp(vp8x(0x30), iccp, vp8l))).toEqual(webp(vp8x(0x10), vp8l))
  })

  it.each([
    ['a PNG without colour chunks', bytes(PNG_SIG, pngChunk('IHDR', [1]), pngChunk('IEND', []))],
    ['a truncated PNG', bytes(PNG_SIG, be32(500), 'gAMA', [1, 2])],
    ['a BMP', bytes('BM', [1, 2, 3, 4, 5, 6])],
    ['an empty file', bytes()],
  ])('leaves %s unchanged', (_name, input) => {
    expect(stripColorTags(input)).toBe(input)
  })
})
