/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Base address of the documentation server (update manifest and download pages). */
  readonly VITE_TAVRIN_DOCS_BASE?: string
  /** Address of the package registry that projects install from. */
  readonly VITE_TAVRIN_REGISTRY_URL?: string
}

declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}
