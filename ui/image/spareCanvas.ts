// Making a screenshot-sized canvas and writing into it the first time costs tens of
// milliseconds (its pixel store is allocated then); writing into one that exists costs
// one. One blank canvas of the current picture's size is made ahead, while the page is
// idle, for the next step.
import { context2d, type CanvasFactory, type PixelCanvas } from './canvas2d'

export class SpareCanvas {
  private spare: PixelCanvas | null = null

  constructor(private readonly make: CanvasFactory) {}

  /** A blank canvas of that size: the one made ahead when it fits, else a new one. */
  take(width: number, height: number): PixelCanvas {
    const spare = this.spare
    if (spare && spare.width === width && spare.height === height) {
      this.spare = null
      return spare
    }
    return this.make(width, height)
  }

  /** Makes the spare for that size now, its pixel store included, unless it is there. */
  prepare(width: number, height: number): void {
    if (this.spare && this.spare.width === width && this.spare.height === height) return
    const canvas = this.make(width, height)
    // Clearing it whole allocates the pixel store and touches every byte of it once; a
    // smaller first drawing leaves the cost to the first whole write.
    context2d(canvas).clearRect(0, 0, width, height)
    this.spare = canvas
  }
}
