// The parameters both sides of the image benchmark run with.
type Rgb = [number, number, number]

export interface OpParams {
  template: { x: number; y: number; width: number; height: number }
  absentColor: Rgb
  similarity: number
  anchor: Rgb
  offsets: [number, number, number, number, number][]
  multiSimilarity: number
  backgroundColors: { r: number; g: number; b: number }[]
  backgroundSimilarity: number
  swapA: { r: number; g: number; b: number }
  swapB: { r: number; g: number; b: number }
}

/** The simulator's busy screen: twelve noisy colour bands of 360 × 600. */
export const blockColour = (i: number): Rgb => [(i * 53) % 256, (i * 97) % 256, (i * 151) % 256]

export const picture = {
  width: 1080,
  height: 2400,
  background: [235, 238, 242],
  blocks: Array.from({ length: 12 }, (_, i) => ({
    x: (i % 3) * 360,
    y: Math.floor(i / 3) * 600,
    w: 360,
    h: 600,
    rgb: blockColour(i),
  })),
  noise: true,
}

const rec = ([r, g, b]: Rgb) => ({ r, g, b })

export const params: OpParams = {
  // Across the corner of four bands, so the cut is unique.
  template: { x: 300, y: 560, width: 120, height: 80 },
  absentColor: [255, 0, 255],
  similarity: 95,
  // Hits the anchor all over band 1; the offsets never match.
  anchor: blockColour(1),
  offsets: [
    [3, 0, 255, 0, 255],
    [0, 3, 255, 0, 255],
    [-3, 0, 255, 0, 255],
    [0, -3, 255, 0, 255],
    [5, 5, 255, 0, 255],
  ],
  multiSimilarity: 90,
  backgroundColors: [rec(blockColour(1)), rec(blockColour(2)), rec(blockColour(3))],
  backgroundSimilarity: 90,
  swapA: rec(blockColour(4)),
  swapB: rec(blockColour(5)),
}
