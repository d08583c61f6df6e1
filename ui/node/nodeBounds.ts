/** Node bounds in device pixels: left, top, right, bottom. */
export type Bounds = readonly [number, number, number, number]

/**
 * The one check every reader of `boundsInScreen` goes through (hit test, outline,
 * query): exactly four finite numbers, or nothing.
 */
export function validBounds(value: unknown): Bounds | undefined {
  if (!Array.isArray(value) || value.length !== 4) return undefined
  for (const n of value) if (typeof n !== 'number' || !Number.isFinite(n)) return undefined
  return value as unknown as Bounds
}

/** Edges are inside: a point on the right or bottom border hits. */
export function boundsContain([l, t, r, b]: Bounds, x: number, y: number): boolean {
  return l <= x && x <= r && t <= y && y <= b
}

export function boundsArea([l, t, r, b]: Bounds): number {
  return (r - l) * (b - t)
}
