/** Where the UI build serves OpenCV's web build. */
export const OPENCV_SCRIPT = '/opencv.js'

export interface FrameClock {
  requestAnimationFrame(callback: () => void): unknown
  setTimeout(callback: () => void, ms: number): unknown
}

/**
 * Runs `action` once the page has painted its first frame (two animation
 * frames from now), or after `latestMs` when frames do not come (a hidden window).
 */
export function afterFirstPaint(action: () => void, clock: FrameClock = window, latestMs = 1000): void {
  let done = false
  const once = () => {
    if (done) return
    done = true
    action()
  }
  clock.requestAnimationFrame(() => clock.requestAnimationFrame(once))
  clock.setTimeout(once, latestMs)
}

/** Adds OpenCV's classic script, which defines the global `cv`; it loads and runs without blocking the page. */
export function addOpenCvScript(doc: Document = document): HTMLScriptElement {
  const script = doc.createElement('script')
  script.async = true
  script.src = OPENCV_SCRIPT
  script.addEventListener('error', () => console.error(`[MAIN] ${OPENCV_SCRIPT} failed to load`))
  doc.body.appendChild(script)
  return script
}

/** Settles once `script` has run or failed to load, or after `latestMs`: whichever comes first. */
export function scriptRan(script: HTMLScriptElement, clock: Pick<FrameClock, 'setTimeout'> = window, latestMs = 2000): Promise<void> {
  return new Promise((resolve) => {
    script.addEventListener('load', () => resolve(), { once: true })
    script.addEventListener('error', () => resolve(), { once: true })
    clock.setTimeout(resolve, latestMs)
  })
}
