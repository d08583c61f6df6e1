// Benchmark instrument, preloaded into a WebKitGTK program: when the program
// loads its first page, WebKit writes the page's console lines out (on
// standard error), and the page reports there when its document is ready,
// when the first frame after that is shown (two animation frames) and when it
// has loaded. The program itself is unchanged.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <webkit2/webkit2.h>

static const char probe[] =
    "(() => {"
    "  if (window.top !== window) return;"
    "  const say = (what, ms) => console.log('[BENCH] ' + what + ' ' + ms.toFixed(1));"
    "  try {"
    "    new PerformanceObserver((list) => {"
    "      for (const e of list.getEntries()) say(e.name, e.startTime);"
    "    }).observe({ type: 'paint', buffered: true });"
    "  } catch (e) {}"
    "  const twoFrames = (what) => requestAnimationFrame(() => requestAnimationFrame(() => say(what, performance.now())));"
    "  addEventListener('DOMContentLoaded', () => { say('dom-ready', performance.now()); twoFrames('first-frame'); });"
    "  addEventListener('load', () => say('load', performance.now()));"
    "})();";

void webkit_web_view_load_uri(WebKitWebView *view, const gchar *uri) {
  static void (*real)(WebKitWebView *, const gchar *);
  static gboolean instrumented;
  // POSIX's way to take a function pointer from dlsym without a cast ISO C forbids.
  if (!real) *(void **)(&real) = dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
  if (!instrumented) {
    instrumented = TRUE;
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
    WebKitUserScript *script = webkit_user_script_new(probe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
    webkit_user_script_unref(script);
  }
  real(view, uri);
}
