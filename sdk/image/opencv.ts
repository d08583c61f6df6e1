// Readiness of OpenCV's web build, which the page loads as a separate script.
// The script leaves a Promise on the global `cv` that resolves to the module a
// few seconds later; the module is kept and put on the global, so synchronous
// code (the SDK's `_getCvMat`) finds it there.

import { errorText } from '../../link/errorText.ts'

/** The part of the OpenCV module the tool relies on to call it loaded. */
export interface OpenCvModule {
  Mat: new (...args: never[]) => unknown
  [name: string]: unknown
}

export interface OpenCvWaitOptions {
  /** How long to wait in all, in milliseconds (30 s). */
  timeoutMs?: number
  /** How often to look for the global while it is missing, in milliseconds. */
  pollMs?: number
  /** Where the one time-out line goes. */
  log?: (line: string) => void
  /** The object the script defines `cv` on. */
  global?: { cv?: unknown }
}

export const OPENCV_TIMEOUT_LINE = 'OpenCV.js 加载超时（30秒）'

let module: OpenCvModule | undefined
let waiting: Promise<OpenCvModule> | undefined

const isModule = (value: unknown): value is OpenCvModule =>
  (typeof value === 'object' || typeof value === 'function') && value !== null && typeof (value as OpenCvModule).Mat === 'function'

const isThenable = (value: unknown): value is PromiseLike<unknown> =>
  typeof value === 'object' && value !== null && typeof (value as PromiseLike<unknown>).then === 'function'


/** The module once it is ready, else undefined; never waits. */
export function openCvModule(global: { cv?: unknown } = globalThis as { cv?: unknown }): OpenCvModule | undefined {
  if (module) return module
  return isModule(global.cv) ? (module = global.cv) : undefined
}

/**
 * Resolves with the OpenCV module once its script has loaded. All callers share
 * one wait (the first caller's options hold for it); past the limit it logs one
 * line and rejects, and a later call starts a new wait.
 */
export function waitForOpenCv(options: OpenCvWaitOptions = {}): Promise<OpenCvModule> {
  const global = options.global ?? (globalThis as { cv?: unknown })
  const ready = openCvModule(global)
  if (ready) return Promise.resolve(ready)
  waiting ??= startWait(global, options).finally(() => (waiting = undefined))
  return waiting
}

function startWait(global: { cv?: unknown }, options: OpenCvWaitOptions): Promise<OpenCvModule> {
  const { timeoutMs = 30_000, pollMs = 100, log = (line: string) => console.error(line) } = options
  return new Promise<OpenCvModule>((resolve, reject) => {
    let poll: ReturnType<typeof setTimeout> | undefined
    let settled = false
    const finish = (outcome: () => void) => {
      if (settled) return
      settled = true
      clearTimeout(poll)
      clearTimeout(limit)
      outcome()
    }
    const limit = setTimeout(
      () =>
        finish(() => {
          log(OPENCV_TIMEOUT_LINE)
          reject(new Error(OPENCV_TIMEOUT_LINE))
        }),
      timeoutMs,
    )
    const accept = (value: unknown) => {
      if (!isModule(value)) return finish(() => reject(new Error('OpenCV.js 已加载，但没有矩阵类型 cv.Mat')))
      // Kept even when it comes after the limit, so synchronous readers find it.
      module = value
      global.cv = value
      finish(() => resolve(value))
    }
    const look = () => {
      if (settled) return
      const cv = global.cv
      if (isModule(cv)) accept(cv)
      else if (isThenable(cv))
        Promise.resolve(cv).then(accept, (error) => finish(() => reject(new Error(`OpenCV.js 加载失败：${errorText(error)}`))))
      else poll = setTimeout(look, pollMs) // missing, or a module still setting itself up
    }
    look()
  })
}

