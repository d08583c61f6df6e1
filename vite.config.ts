import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { fileURLToPath } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import components from 'unplugin-vue-components/vite'
import { ElementPlusResolver } from 'unplugin-vue-components/resolvers'
import { sdkChunk } from './tools/vite/sdkChunk.ts'
import { opencvSplit } from './tools/vite/opencvSplit.ts'

const require = createRequire(import.meta.url)

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url))

export default defineConfig({
  root: here('./ui'),
  base: '/',
  plugins: [
    vue(),
    // Element Plus components and directives are imported where templates use
    // them; the library's whole style sheet is imported once in main.ts.
    components({ dirs: [], dts: false, resolvers: [ElementPlusResolver({ importStyle: false })] }),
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
