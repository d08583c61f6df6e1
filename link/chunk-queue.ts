// Received bytes waiting to be read: a queue of chunks and an offset into the first,
// so appending and taking cost only the bytes they move.
export class ChunkQueue {
  private chunks: Uint8Array[] = []
  private first = 0 // index of the oldest chunk still holding unread bytes
  private offset = 0 // bytes of that chunk already taken
  private total = 0

  get length(): number {
    return this.total
  }

  push(chunk: Uint8Array): void {
    if (chunk.length === 0) return
    this.chunks.push(chunk)
    this.total += chunk.length
  }

  /** Moves up to `into.length` of the oldest bytes into `into`; answers how many. */
  take(into: Uint8Array): number {
    const n = Math.min(into.length, this.total)
    let done = 0
    while (done < n) {
      const chunk = this.chunks[this.first]
      const count = Math.min(chunk.length - this.offset, n - done)
      into.set(chunk.subarray(this.offset, this.offset + count), done)
      done += count
      this.offset += count
      if (this.offset === chunk.length) {
        this.chunks[this.first++] = EMPTY
        this.offset = 0
      }
    }
    this.total -= n
    this.compact()
    return n
  }

  clear(): void {
    this.chunks = []
    this.first = 0
    this.offset = 0
    this.total = 0
  }

  // Drops spent slots once they are the larger part, so the array stays small.
  private compact(): void {
    if (this.first === this.chunks.length) {
      this.chunks = []
      this.first = 0
    } else if (this.first > 64 && this.first * 2 > this.chunks.length) {
      this.chunks = this.chunks.slice(this.first)
      this.first = 0
    }
  }
}

const EMPTY = new Uint8Array(0)
