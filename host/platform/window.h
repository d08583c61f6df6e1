// A native top-level window and its web view, as the core sees them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {

struct WindowOptions {
  std::string label = "main";
  std::string title;
  int width = 800;
  int height = 600;
  bool decorated = true;
  bool resizable = true;
  bool devtools = false;
  // 16 x 16 RGBA pixels, or empty for the toolkit's default icon.
  std::vector<std::uint8_t> iconRgba;
  int iconWidth = 0;
  int iconHeight = 0;
};

// Threads: every method on the loop thread only (post from elsewhere).
class Window {
 public:
  virtual ~Window() = default;
  [[nodiscard]] virtual const std::string& label() const = 0;
  virtual void minimize() = 0;
  virtual void setAlwaysOnTop(bool on) = 0;
  [[nodiscard]] virtual bool isFullscreen() const = 0;
  virtual void setFullscreen(bool on) = 0;
  [[nodiscard]] virtual bool isResizable() const = 0;
  [[nodiscard]] virtual bool isMaximized() const = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  // Moves the window with the mouse button that is down now (from the last
  // press seen on the web view).
  virtual void startDragging() = 0;
  // Asks the window to close; it is destroyed and, as the last one, ends the loop.
  virtual void close() = 0;
};

class WebView {
 public:
  virtual ~WebView() = default;
  [[nodiscard]] virtual const std::string& label() const = 0;
  [[nodiscard]] virtual std::string currentUrl() const = 0;
  virtual void toggleDevtools() = 0;
  // Runs `script` in the page shown now. `done` is called once, on any thread,
  // when the page has run it or never will (a script error, a navigation, the
  // view destroyed first).
  virtual void evaluate(std::string script, std::function<void()> done) = 0;
};

// The windows that are open, by label. Loop thread only.
class WindowRegistry {
 public:
  virtual ~WindowRegistry() = default;
  // nullptr when no window has that label.
  [[nodiscard]] virtual Window* find(const std::string& label) = 0;
  [[nodiscard]] virtual WebView* findWebView(const std::string& label) = 0;
};

}  // namespace tavrin
