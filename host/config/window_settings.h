// The options of one window, and their JSON reader (a page asking for a new
// window sends them). Field names are the option names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "text/expected.h"

namespace tavrin {

enum class WindowTheme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

struct WindowMargin {
  double width = 0;
  double height = 0;
  friend bool operator==(const WindowMargin&, const WindowMargin&) = default;
};
struct WindowPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};
struct RgbaColor {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const RgbaColor&, const RgbaColor&) = default;
};

inline constexpr std::string_view kDefaultWindowTitle = "tavrindesk";

struct WindowSettings {
  std::string label;
  bool create = true;
  std::string url = "index.html";  // embedded path or an address
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800, height = 600;
  std::optional<double> minWidth, minHeight, maxWidth, maxHeight;
  std::optional<std::variant<bool, WindowMargin>> preventOverflow;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  std::string title{kDefaultWindowTitle};
  bool fullscreen = false;
  bool focus = true, focusable = true;
  bool transparent = false, maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false, alwaysOnTop = false, visibleOnAllWorkspaces = false,
       contentProtected = false, skipTaskbar = false;
  std::optional<std::string> windowClassname;
  std::optional<WindowTheme> theme;
  TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
  std::optional<WindowPosition> trafficLightPosition;
  bool hiddenTitle = false, acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier;
  std::optional<std::string> additionalBrowserArgs;
  bool shadow = true;
  std::optional<std::string> windowEffects;  // the effects description as JSON text
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxyUrl;
  bool zoomHotkeysEnabled = false, browserExtensionsEnabled = false, useHttpsScheme = false;
  std::optional<bool> devtools;
  std::optional<RgbaColor> backgroundColor;
  std::optional<BackgroundThrottling> backgroundThrottling;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  bool disableInputAccessoryView = false;
  std::optional<std::string> dataDirectory;
  std::optional<std::array<std::uint8_t, 16>> dataStoreIdentifier;
  ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;

  friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

// Reads one window description (a JSON object). Each option is accepted
// under its camel-case name and in kebab case; a left-out option takes its
// default; a repeated option (under either name) is an error naming it.
[[nodiscard]] Expected<WindowSettings> parseWindowSettings(std::string_view json);

// The window "main": 1280 x 720, undecorated, developer tools on.
[[nodiscard]] WindowSettings mainWindowSettings();

}  // namespace tavrin
