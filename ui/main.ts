import { createApp } from 'vue'
import { provideGlobalConfig } from 'element-plus'
import zhCn from 'element-plus/es/locale/lang/zh-cn'
import usedIcons from 'virtual:used-icons'
import 'virtual:element-plus-styles'
import './style.css'
import App from './shell/App.vue'
import { createAppRouter } from './shell/router'
import { KEPT_PAGES, KeptPages } from './shell/keptPages'
import { createServices, provideServices } from './services'
import { BRIDGE_GLOBAL } from './host/bridge'
import { errorText } from '@link/errorText'
import { addOpenCvScript, afterFirstPaint, scriptRan } from './opencvScript'
import { waitForOpenCv } from '@sdk/image/opencv.ts'

// The host defines no global that publishes its API; pages use the bridge object only.
const HOST_API_GLOBAL = '__TAVRIN__'

const pageGlobal = window as unknown as Record<string, unknown>
const services = createServices()

console.log('[MAIN] main executing')
pageGlobal.PAGE_LOADING = true

const app = createApp(App)
// Every icon that a view names is available to all views by that name.
for (const [name, component] of Object.entries(usedIcons)) app.component(name, component)
// The widget library's defaults, speaking the UI's language ("暂无数据", "加载中") in every
// view, toasts and boxes included; its components are imported where templates use them.
provideGlobalConfig({ locale: zhCn }, app, true)
const router = createAppRouter()
const keptPages = new KeptPages(router)
app.provide(KEPT_PAGES, keptPages)
provideServices(app, services)

// Start-up runs in tasks of its own, none holding the page long: this module's
// evaluation; the shell's mount and first frame; OpenCV's script (large: fetched and
// parsed only once the first frame is on screen); the first page's code; its parts.
// Its WebAssembly compiles meanwhile, off the page's thread.
let openCvScriptRan: () => void = () => {}
keptPages.showFirstPageInParts(new Promise<void>((resolve) => (openCvScriptRan = resolve)))
setTimeout(() => {
  app.use(router)
  app.mount('#app')

  console.log('[MAIN] App mounted, page ready')
  pageGlobal.PAGE_LOADED = true
  console.log(
    HOST_API_GLOBAL in pageGlobal
      ? `[MAIN] host API global ${HOST_API_GLOBAL} present`
      : `[MAIN] host API global ${HOST_API_GLOBAL} missing (bridge ${BRIDGE_GLOBAL in pageGlobal ? 'present' : 'missing'})`,
  )

  // The wait keeps the module for everything that needs it. Once it is ready (or has
  // failed), the tool pages are made ahead in the idle time that follows.
  afterFirstPaint(() => {
    void scriptRan(addOpenCvScript()).then(openCvScriptRan)
    waitForOpenCv({ log: () => {} })
      .catch((e) => services.logger.error('OpenCV', errorText(e)))
      .finally(() => keptPages.prepareAhead((message) => services.logger.error('页面', message)))
  })
}, 0)
