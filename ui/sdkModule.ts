import type * as Sdk from '@sdk'
import { errorText } from '@link/errorText'

export type SdkModule = typeof Sdk

/**
 * One load shared by every caller; a failed load is forgotten, so the next call
 * tries again (the chunk may have been unreachable for a moment).
 */
export function loadOnce<T>(load: () => Promise<T>, what: string): () => Promise<T> {
  let loading: Promise<T> | null = null
  return () =>
    (loading ??= load().catch((e: unknown) => {
      loading = null
      throw new Error(`${what}加载失败: ${errorText(e)}`)
    }))
}

/** The device SDK, its own chunk, fetched the first time it is needed. */
export const loadSdkModule: () => Promise<SdkModule> = loadOnce(() => import('@sdk'), 'SDK 模块')
