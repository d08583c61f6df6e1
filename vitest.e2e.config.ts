import { defineConfig, mergeConfig } from 'vitest/config'
import viteConfig from './vite.config.ts'

// End-to-end suites: real processes (simulator, test front) and Debian's chromium.
export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      root: '.',
      include: ['tests/e2e/**/*.e2e.ts'],
      environment: 'node',
      passWithNoTests: false,
      testTimeout: 60_000,
      hookTimeout: 60_000,
      // expect.poll waits for what it polls; its own default of one second is
      // far too short for a page on a busy two-core machine.
      expect: { poll: { timeout: 20_000 } },
      fileParallelism: false,
    },
  }),
)
