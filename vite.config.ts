import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { dirname } from 'node:path'
import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import components from 'unplugin-vue-components/vite'
import { ElementPlusResolver } from 'unplugin-vue-components/resolvers'
import { sdkChunk } from './tools/vite/sdkChunk.ts'
import { opencvSplit } from './tools/vite/opencvSplit.ts'
import { usedIcons } from './tools/vite/usedIcons.ts'
import { elementPlusStyles } from './tools/vite/elementPlusStyles.ts'
import * as iconSet from '@element-plus/icons-vue'

const require = createRequire(import.meta.url)

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url))

export default defineConfig({
  root: here('./ui'),
  base: '/',
  plugins: [
    vue(),
    // Element Plus components and directives are imported where templates use
    // them; main.ts imports the style sheet of those the views use.
    components({ dirs: [], dts: false, resolvers: [ElementPlusResolver({ importStyle: false })] }),
    elementPlusStyles({ dir: here('./ui'), library: dirname(require.resolve('element-plus/package.json')) }),
    // The icons that the views name, for main.ts to register globally.
    usedIcons({ dir: here('./ui'), from: '@element-plus/icons-vue', iconSet }),
    // OpenCV's web build, served as "/opencv.js" with its WebAssembly beside it.
    opencvSplit(() => readFileSync(require.resolve('opencv-js-wasm/opencv.js'), 'utf8')),
    sdkChunk({
      sdkDir: here('./sdk'),
      uiDir: here('./ui'),
      loader: here('./ui/sdkModule.ts'),
      startUpModules: [here('./sdk/image/opencv.ts'), here('./sdk/image/colorTags.ts'), here('./sdk/image/canvas.ts')],
    }),
  ],
  resolve: {
    alias: {
      '@link': fileURLToPath(new URL('./link', import.meta.url)),
      '@sdk': fileURLToPath(new URL('./sdk', import.meta.url)),
      '@ui': fileURLToPath(new URL('./ui', import.meta.url)),
    },
  },
  build: {
    outDir: fileURLToPath(new URL('./build/ui-dist', import.meta.url)),
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
  },
})
