import type { TavAndroid } from './tavAndroid.ts'

/** The phone's two login requests; either may come on either link. */
export function registerDeviceLoginRoutes(android: TavAndroid): void {
  android.router.registerRoute('device/appLogin', () => {
    android.callEventListener('onAppCreate')
  })
  android.router.registerRoute('device/sysLogin', (ctx) => {
    android.runtime.diag.log('sysLogin', ctx)
    android.callEventListener('onSysCreate')
  })
}
