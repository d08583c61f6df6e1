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
      passWithNoTests: true,
    },
  }),
)
