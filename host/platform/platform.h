// The toolkit behind the host: event loop, custom URL schemes, windows with
// web views, dialogs, opening links outside. The GTK build lives in
// gtk_platform.*; tests use the fakes of host/fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs.h"
#include "platform/event_loop.h"
#include "platform/launcher.h"
#include "platform/window.h"
#include "text/expected.h"

namespace tavrin {

// One request a web view made on a custom scheme. Header names are lower case.
struct SchemeRequest {
  std::string method;
  std::string uri;
  std::map<std::string, std::string> headers;
  std::vector<std::uint8_t> body;
};

struct SchemeResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// Answers one scheme request; may be called once, from any thread.
using SchemeResponder = std::function<void(SchemeResponse)>;

// Called on the loop thread with the label of the web view that asked. The request
// is handed over, so its body moves on to whatever handles it and is never copied.
using SchemeHandler = std::function<void(SchemeRequest, const std::string& webviewLabel, SchemeResponder)>;

struct WebViewOptions {
  std::string url;
  // Pages may live here only; navigating the top frame elsewhere and opening
  // new windows are refused. Scheme + "://" + host, no trailing "/".
  std::string appOrigin;
  // Run before the page's own code, in the top frame, on appOrigin pages only.
  std::vector<std::string> initScripts;
  bool devtools = false;
  bool autoplayWithoutGesture = true;
  // Name of the script message handler ("" for none) and what receives its
  // messages, on the loop thread, with the web view's label and current URL.
  std::string messageHandlerName;
  std::function<void(const std::string& webviewLabel, const std::string& pageUrl, std::string message)> onMessage;
  // Called on the loop thread when the top frame starts loading a new page.
  std::function<void(const std::string& webviewLabel)> onPageStarted;
  // Called on the loop thread when the page's load finished.
  std::function<void(const std::string& webviewLabel)> onPageLoaded;
};

struct WindowRequest {
  WindowOptions window;
  WebViewOptions webview;
};

// Threads: everything on the loop thread, except what EventLoop allows.
class Platform {
 public:
  virtual ~Platform() = default;
  // Opens the toolkit; a failure says why it cannot (no display, …).
  [[nodiscard]] virtual Expected<void> start() = 0;
  virtual EventLoop& loop() = 0;
  virtual DialogBackend& dialogs() = 0;
  virtual WindowRegistry& windows() = 0;
  // Usable before start(), from any thread.
  virtual Launcher& launcher() = 0;
  // Before the first window. The scheme serves every web view.
  virtual void registerScheme(const std::string& scheme, SchemeHandler handler) = 0;
  // The loop ends when the last window closes.
  [[nodiscard]] virtual Expected<void> createWindow(const WindowRequest& request) = 0;
  // Called on the loop thread when the process is asked to stop (SIGTERM, SIGINT).
  virtual void onTerminate(std::function<void()> handler) = 0;
};

}  // namespace tavrin
