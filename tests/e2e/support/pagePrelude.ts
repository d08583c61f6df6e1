// The helpers every probe script has in the real window's page, as script text that
// the probe fixture puts before the test's own script.

/**
 * Defines in the page:
 * - `sleep(ms)`, `frame()` (the next animation frame), `frames()` (two, so the view has been drawn);
 * - `until(check, ms = 30000, what)`: polls `check` (it may answer a promise) every 50 ms
 *   and answers its first truthy value; past `ms` it throws "not in time … : what" (`what` defaults to the check's source);
 * - `byText(selector, text, root = document)`: the first match whose trimmed text is `text`;
 * - `report(data)`: sends `data` to the test as a "report" event;
 * - `onPage(event, body)`: runs `body` on the window's `event`; a throw from it is reported as `{ error }`.
 */
export const PAGE_PRELUDE = `
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()))
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r())))
  const until = async (check, ms = 30000, what = String(check)) => {
    const end = Date.now() + ms
    for (;;) {
      const found = await check()
      if (found) return found
      if (Date.now() > end) throw new Error('not in time (' + ms + ' ms): ' + what)
      await sleep(50)
    }
  }
  const byText = (selector, text, root = document) => [...root.querySelectorAll(selector)].find((e) => e.textContent.trim() === text)
  const report = (data) => window.__TAVRIN_BRIDGE__.invoke('probe_report', data)
  const onPage = (event, body) =>
    window.addEventListener(event, async () => {
      try {
        await body()
      } catch (e) {
        await report({ error: String((e && e.stack) || e) })
      }
    })
`
