// Removes the colour-space tags of PNG, JPEG and WebP files so that decoding gives
// the stored pixel values (the phone's scripts read the files untouched). Everything
// else is kept byte for byte; unknown or damaged files come back unchanged.

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]
const PNG_COLOR_CHUNKS = new Set(['gAMA', 'cHRM', 'sRGB', 'iCCP', 'cICP'])
const ICC_MARKER = 'ICC_PROFILE\0'

const ascii = (bytes: Uint8Array, at: number, length: number) => String.fromCharCode(...bytes.subarray(at, at + length))
const u32be = (b: Uint8Array, at: number) => ((b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]) >>> 0
const u32le = (b: Uint8Array, at: number) => (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0

function joinParts(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0))
  let at = 0
  for (const p of parts) {
    out.set(p, at)
    at += p.length
  }
  return out
}

function stripPng(bytes: Uint8Array): Uint8Array {
  const parts: Uint8Array[] = [bytes.subarray(0, 8)]
  let at = 8
  let removed = false
  while (at + 12 <= bytes.length) {
    const end = at + 12 + u32be(bytes, at)
    if (end > bytes.length) return bytes
    const type = ascii(bytes, at + 4, 4)
    if (PNG_COLOR_CHUNKS.has(type)) removed = true
    else parts.push(bytes.subarray(at, end))
    at = end
    if (type === 'IEND') break
  }
  if (!removed) return bytes
  parts.push(bytes.subarray(at))
  return joinParts(parts)
}

function stripJpeg(bytes: Uint8Array): Uint8Array {
  const parts: Uint8Array[] = [bytes.subarray(0, 2)]
  let at = 2
  let removed = false
  while (at + 4 <= bytes.length && bytes[at] === 0xff) {
    const marker = bytes[at + 1]
    // Start of scan: entropy-coded data follows, no more tags.
    if (marker === 0xda || marker === 0xd9) break
    const end = at + 2 + ((bytes[at + 2] << 8) | bytes[at + 3])
    if (end > bytes.length) return bytes
    if (marker === 0xe2 && ascii(bytes, at + 4, ICC_MARKER.length) === ICC_MARKER) removed = true
    else parts.push(bytes.subarray(at, end))
    at = end
  }
  if (!removed) return bytes
  parts.push(bytes.subarray(at))
  return joinParts(parts)
}

function stripWebp(bytes: Uint8Array): Uint8Array {
  const parts: Uint8Array[] = []
  let at = 12
  let removed = false
  while (at + 8 <= bytes.length) {
    const size = u32le(bytes, at + 4)
    const end = Math.min(bytes.length, at + 8 + size + (size & 1))
    if (at + 8 + size > bytes.length) return bytes
    if (ascii(bytes, at, 4) === 'ICCP') removed = true
    else parts.push(bytes.subarray(at, end))
    at = end
  }
  if (!removed) return bytes
  const body = joinParts(parts)
  const out = new Uint8Array(12 + body.length)
  out.set(bytes.subarray(0, 12))
  out.set(body, 12)
  new DataView(out.buffer).setUint32(4, out.length - 8, true)
  // The extended header's ICC flag must go with the chunk.
  if (ascii(out, 12, 4) === 'VP8X') out[20] &= ~0x20
  return out
}

export function stripColorTags(bytes: Uint8Array): Uint8Array {
  if (bytes.length >= 8 && PNG_SIGNATURE.every((v, i) => bytes[i] === v)) return stripPng(bytes)
  if (bytes.length >= 4 && bytes[0] === 0xff && bytes[1] === 0xd8) return stripJpeg(bytes)
  if (bytes.length >= 12 && ascii(bytes, 0, 4) === 'RIFF' && ascii(bytes, 8, 4) === 'WEBP') return stripWebp(bytes)
  return bytes
}

/** Decodes picture bytes of any supported format to a bitmap with the file's own colour values. */
export function decodeImageBytes(bytes: Uint8Array): Promise<ImageBitmap> {
  return createImageBitmap(new Blob([stripColorTags(bytes) as BlobPart]), { colorSpaceConversion: 'none' })
}
