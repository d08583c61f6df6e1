import { describe, expect, it, vi } from 'vitest'
import { loadOnce, loadSdkModule } from './sdkModule'

describe('loadOnce', () => {
  it('shares one load between callers and keeps its result', async () => {
    const load = vi.fn(async () => ({ TavAndroid: class {} }))
    const get = loadOnce(load, 'SDK 模块')
    const [a, b] = await Promise.all([get(), get()])
    expect(a).toBe(b)
    expect(await get()).toBe(a)
    expect(load).toHaveBeenCalledTimes(1)
  })

  it('a failed load rejects with context, and the next call loads again', async () => {
    const load = vi
      .fn<() => Promise<string>>()
      .mockRejectedValueOnce(new TypeError('Failed to fetch dynamically imported module: /assets/sdk-x.js'))
      .mockResolvedValueOnce('sdk')
    const get = loadOnce(load, 'SDK 模块')
    await expect(get()).rejects.toThrow('SDK 模块加载失败: Failed to fetch dynamically imported module: /assets/sdk-x.js')
    expect(await get()).toBe('sdk')
    expect(load).toHaveBeenCalledTimes(2)
  })
})

describe('loadSdkModule', () => {
  it('gives the SDK', async () => {
    const sdk = await loadSdkModule()
    expect(typeof sdk.TavAndroid).toBe('function')
    expect(await loadSdkModule()).toBe(sdk)
  })
})
