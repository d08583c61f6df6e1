// Polling on the test's side: the one wait for a state outside the page.

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms))

/** Reads `get` every 50 ms until `ok` holds for its value, which it answers; past `ms` it fails naming `what`. */
export async function until<T>(what: string, get: () => T, ok: (v: T) => boolean, ms = 20_000): Promise<T> {
  const end = Date.now() + ms
  for (;;) {
    const v = get()
    if (ok(v)) return v
    if (Date.now() > end) throw new Error(`${what}: still ${JSON.stringify(v)} after ${ms} ms`)
    await sleep(50)
  }
}
