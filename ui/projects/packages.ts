// The package vocabulary of script projects: all of it lives under the scope "@tavrin".

/** The package registry; fixed when the UI is built, like the documentation server. */
export const registryUrl: string =
  import.meta.env.VITE_TAVRIN_REGISTRY_URL || 'https://registry.tavrin.example/tavrin/ts/-/packages/'

export const scope = '@tavrin'
export const sdkPackage = '@tavrin/tavrin_sdk'
export const linkPackage = '@tavrin/tavlink'
export const pluginPrefix = '@tavrin/tavrin-plugin-'

/** Only names of this form reach npm; anything else in a package file is skipped. */
export const PLUGIN_NAME = /^@tavrin\/tavrin-plugin-[a-z0-9][a-z0-9._-]*$/

export interface PluginOption {
  label: string
  packageName: string
}

export const PLUGIN_OPTIONS: readonly PluginOption[] = [
  { label: 'opencv', packageName: '@tavrin/tavrin-plugin-opencv' },
  { label: 'paddleocr', packageName: '@tavrin/tavrin-plugin-paddleocr' },
]

/** The web view's platform name decides Windows behaviour (paths, the packer package). */
export function isWindowsPlatform(platform: string): boolean {
  return platform.includes('Win')
}

export function apkPackerPackage(platform: string): string {
  return isWindowsPlatform(platform) ? '@tavrin/tavrin-plugin-apk-packer-win' : '@tavrin/tavrin-plugin-apk-packer-linux'
}
