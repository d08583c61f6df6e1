import { defineConfig, mergeConfig } from 'vitest/config'
import viteConfig from './vite.config.ts'

// Unit suites: everything named *.test.ts beside the code it covers.
export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      root: '.',
      include: ['link/**/*.test.ts', 'sdk/**/*.test.ts', 'ui/**/*.test.ts', 'tests/unit/**/*.test.ts'],
      environment: 'node',
      passWithNoTests: false,
      // Limits for a busy two-core machine: a test ends when it is done, these only
      // bound how long a stuck one takes to fail.
      testTimeout: 30_000,
      hookTimeout: 60_000,
      expect: { poll: { timeout: 20_000 } },
    },
  }),
)
