// The documentation server's base address is fixed when the UI is built
// (VITE_TAVRIN_DOCS_BASE); it has no trailing "/".
const DOCS_BASE: string = import.meta.env.VITE_TAVRIN_DOCS_BASE || 'https://docs.tavrin.example'

export const downloadBaseUrl = DOCS_BASE
export const updateManifestUrl = `${DOCS_BASE}/latest-tool-version.json`
