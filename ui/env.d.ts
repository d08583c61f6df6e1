/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Base address of the documentation server (update manifest and download pages). */
  readonly VITE_TAVRIN_DOCS_BASE?: string
}

declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}
