import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import type { Browser } from 'playwright-core'
import { openAppPage } from './support/appPage'
import { launchChromium } from './support/browser'
import { roundCount, runShutdownRounds, START_COMMANDS } from './support/shutdownRounds'
import { startTestFront } from './support/testfront'

// The loopback test front ended while its page's exec-ps commands run: two executed
// and two spawned builds stream lines, and at a seeded moment the front gets SIGTERM
// or the title bar's close button, confirmed, closes its window. Every round it must
// exit with 0, without a sanitizer report, and take its programs with it.

let browser: Browser

beforeAll(async () => {
  browser = await launchChromium()
})

afterAll(async () => {
  await browser?.close()
})

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms))

describe('ending the test front while exec-ps commands run', () => {
  it('exits with 0 every round, by SIGTERM or by the title bar, and takes its programs with it', async () => {
    const failures = await runShutdownRounds('the test front', ['SIGTERM', 'close'], async (round) => {
      const front = await startTestFront()
      round.host(front.process, front.stderr)
      const { page } = await openAppPage(browser, front)
      round.finally(() => page.context().close())
      const confirm = page.locator('.el-message-box').getByRole('button', { name: '确定' })
      if (round.plan.ending === 'close') {
        await page.locator('.title-bar [role="button"][aria-label="关闭"]').click()
        await expect.poll(() => page.locator('.el-message-box__message').innerText()).toBe('确定要退出程序吗？')
        await confirm.hover() // the box has settled: the click at the ending is one step
      }
      await page.evaluate(`(${START_COMMANDS})(${JSON.stringify(round.cwd)})`)
      await round.programsRunning()
      await sleep(round.plan.delayMs)
      if (round.plan.ending === 'SIGTERM') {
        const at = performance.now()
        front.process.kill('SIGTERM')
        return at
      }
      const at = performance.now()
      await confirm.click()
      return at
    })
    expect(failures).toEqual([])
  }, roundCount() * 120_000)
})
