// The part of OpenCV's web build that the image tool uses (its bundled typings
// lack several of these functions).

export interface CvMat {
  readonly rows: number
  readonly cols: number
  readonly data: Uint8Array
  delete(): void
}

export interface CvPoint {
  x: number
  y: number
}

export interface CvMinMax {
  minVal: number
  maxVal: number
  minLoc: CvPoint
  maxLoc: CvPoint
}

export interface CvModule {
  Mat: new (...args: unknown[]) => CvMat
  Point: new (x: number, y: number) => CvPoint
  Scalar: new (...values: number[]) => unknown
  CV_8UC4: number
  COLOR_RGBA2GRAY: number
  COLOR_GRAY2RGBA: number
  ADAPTIVE_THRESH_GAUSSIAN_C: number
  THRESH_BINARY: number
  TM_CCOEFF_NORMED: number
  FILLED?: number
  matFromImageData(image: ImageData): CvMat
  cvtColor(src: CvMat, dst: CvMat, code: number, dstCn?: number): void
  adaptiveThreshold(
    src: CvMat,
    dst: CvMat,
    maxValue: number,
    method: number,
    type: number,
    blockSize: number,
    c: number,
  ): void
  matchTemplate(image: CvMat, templ: CvMat, result: CvMat, method: number): void
  minMaxLoc(src: CvMat): CvMinMax
  rectangle(img: CvMat, p1: CvPoint, p2: CvPoint, color: unknown, thickness: number): void
}
