// The real OpenCV web build, loaded once per test file in Node.
import { createRequire } from 'node:module'
import type { CvMat, CvModule } from '../opencvModule'

let loading: Promise<CvModule> | null = null

/**
 * How long a suite's set-up may take to load the module: its wasm compiles in a
 * second or two on a quiet machine and many times that on a busy two-core one.
 */
export const OPENCV_LOAD_LIMIT_MS = 120_000

export function loadNodeOpenCv(): Promise<CvModule> {
  if (!loading) {
    const require = createRequire(import.meta.url)
    loading = Promise.resolve(require('opencv-js-wasm/opencv.js') as CvModule | Promise<CvModule>)
  }
  return loading
}

export interface MatCounter {
  cv: CvModule
  made: number
  deleted: number
}

/** The module with `Mat` wrapped so a test can see how many matrices were made and deleted. */
export function countingOpenCv(real: CvModule): MatCounter {
  const counter: MatCounter = { cv: real, made: 0, deleted: 0 }
  const RealMat = real.Mat
  const CountingMat = function (...args: unknown[]): CvMat {
    const mat = new RealMat(...args)
    counter.made++
    const del = mat.delete.bind(mat)
    ;(mat as { delete(): void }).delete = () => {
      counter.deleted++
      del()
    }
    return mat
  } as unknown as CvModule['Mat']
  counter.cv = new Proxy(real, { get: (target, key) => (key === 'Mat' ? CountingMat : Reflect.get(target, key)) })
  return counter
}
