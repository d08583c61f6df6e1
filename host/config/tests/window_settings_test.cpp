/*
 * Tests parseWindowSettings, which turns one JSON window description into WindowSettings or an
 * error string. The tests cover the defaults for left-out options, options accepted under
 * camel-case and kebab-case names, duplicate detection across both names, and the exact prefixes
 * of error messages. parsed() wraps the success path so that each case can check the fields of the
 * result directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "config/window_settings.h"

namespace tavrin {
namespace {

// On failure, it records a test failure showing the JSON and the error, then returns a default
// WindowSettings so the caller's own checks still run.
WindowSettings parsed(const std::string& json) {
  auto result = parseWindowSettings(json);
  EXPECT_TRUE(result) << json << ": " << result.error();
  return result ? *result : WindowSettings{};
}

// Only the label is given, so the result must equal a default-constructed WindowSettings. The
// explicit checks then pin down what those defaults are: 800 by 600, index.html, the default
// title, no position, and devtools unset.
TEST(WindowSettingsJson, LeftOutOptionsTakeTheirDefaults) {
  WindowSettings w = parsed(R"({"label": "extra"})");
  WindowSettings expected;
  expected.label = "extra";
  EXPECT_EQ(w, expected);
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(w.height, 600);
  EXPECT_TRUE(w.decorations);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, kDefaultWindowTitle);
  EXPECT_FALSE(w.devtools.has_value());
  EXPECT_FALSE(w.x.has_value());
  EXPECT_TRUE(w.resizable && w.shadow && w.visible && w.focus && w.allowLinkPreview && w.create);
  EXPECT_EQ(w.titleBarStyle, TitleBarStyle::Visible);
  EXPECT_EQ(w.scrollBarStyle, ScrollBarStyle::Default);
}

TEST(WindowSettingsJson, CamelAndKebabNames) {
  struct Case {
    std::string options;  // inside the object, after "label"
    std::function<bool(const WindowSettings&)> holds;
  };
  // Each options fragment follows the label. Widths may be fractional (1024.5). preventOverflow
  // takes a bool or a margin object. A background color is accepted as "#RRGGBBAA" hex
  // ("#10203040" gives 16, 32, 48, 64) or as a three-element array with alpha 255.
  // dataStoreIdentifier takes 16 bytes. disableInputAccessoryView is also read in snake case.
  // windowEffects is kept as compact JSON text. Unknown options are ignored.
  const std::vector<Case> cases{
      {R"("width": 1024.5, "height": 700)", [](auto& w) { return w.width == 1024.5 && w.height == 700; }},
      {R"("minWidth": 300, "min-height": 200)", [](auto& w) { return w.minWidth == 300.0 && w.minHeight == 200.0; }},
      {R"("drag-drop-enabled": false)", [](auto& w) { return !w.dragDropEnabled; }},
      {R"("always-on-top": true, "skipTaskbar": true)", [](auto& w) { return w.alwaysOnTop && w.skipTaskbar; }},
      {R"("decorations": false)", [](auto& w) { return !w.decorations; }},
      {R"("title-bar-style": "overlay")", [](auto& w) { return w.titleBarStyle == TitleBarStyle::Overlay; }},
      {R"("theme": "dark")", [](auto& w) { return w.theme == WindowTheme::Dark; }},
      {R"("theme": null)", [](auto& w) { return !w.theme.has_value(); }},
      {R"("x": 10, "y": -5)", [](auto& w) { return w.x == 10.0 && w.y == -5.0; }},
      {R"("prevent-overflow": {"width": 4, "height": 8})",
       [](auto& w) { return w.preventOverflow == std::variant<bool, WindowMargin>(WindowMargin{4, 8}); }},
      {R"("preventOverflow": true)", [](auto& w) { return w.preventOverflow == std::variant<bool, WindowMargin>(true); }},
      {R"("traffic-light-position": {"x": 1, "y": 2})",
       [](auto& w) { return w.trafficLightPosition == WindowPosition{1, 2}; }},
      {R"("background-color": "#10203040")", [](auto& w) { return w.backgroundColor == RgbaColor{16, 32, 48, 64}; }},
      {R"("backgroundColor": [1, 2, 3])", [](auto& w) { return w.backgroundColor == RgbaColor{1, 2, 3, 255}; }},
      {R"("background-throttling": "suspend")",
       [](auto& w) { return w.backgroundThrottling == BackgroundThrottling::Suspend; }},
      {R"("data-store-identifier": [0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,255])",
       [](auto& w) { return w.dataStoreIdentifier && (*w.dataStoreIdentifier)[15] == 255; }},
      {R"("disable_input_accessory_view": true)", [](auto& w) { return w.disableInputAccessoryView; }},
      {R"("disable-input-accessory-view": true)", [](auto& w) { return w.disableInputAccessoryView; }},
      {R"("javascript-disabled": true)", [](auto& w) { return w.javascriptDisabled; }},
      {R"("scroll-bar-style": "fluentOverlay")", [](auto& w) { return w.scrollBarStyle == ScrollBarStyle::FluentOverlay; }},
      {R"("window-effects": {"effects": ["mica"]})", [](auto& w) { return w.windowEffects == R"({"effects":["mica"]})"; }},
      {R"("devtools": true, "visible-on-all-workspaces": true)",
       [](auto& w) { return w.devtools == true && w.visibleOnAllWorkspaces; }},
      {R"("user-agent": "ua/1", "unknownOption": 1, "proxy-url": "http://127.0.0.1:8080")",
       [](auto& w) { return w.userAgent == "ua/1" && w.proxyUrl == "http://127.0.0.1:8080"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // The raw prefix already ends with ", ", so the fragment is spliced in directly and only the
    // closing brace is appended.
    EXPECT_TRUE(c.holds(parsed(R"({"label": "w", )" + c.options + "}")));
  }
}

// Every option is known under its camel-case name and its kebab-case alias:
// giving both is a repeat named by the camel-case name (checked before any
// value is read, so one placeholder value serves every option).
TEST(WindowSettingsJson, EveryOptionUnderBothNames) {
  // Where the camel and kebab names are the same (for example "width"), the JSON holds the same
  // key twice, so those rows also cover plain repeats.
  const std::vector<std::pair<std::string, std::string>> names{
      {"label", "label"}, {"create", "create"}, {"url", "url"}, {"userAgent", "user-agent"},
      {"dragDropEnabled", "drag-drop-enabled"}, {"center", "center"}, {"x", "x"}, {"y", "y"},
      {"width", "width"}, {"height", "height"}, {"minWidth", "min-width"}, {"minHeight", "min-height"},
      {"maxWidth", "max-width"}, {"maxHeight", "max-height"}, {"preventOverflow", "prevent-overflow"},
      {"resizable", "resizable"}, {"maximizable", "maximizable"}, {"minimizable", "minimizable"},
      {"closable", "closable"}, {"title", "title"}, {"fullscreen", "fullscreen"}, {"focus", "focus"},
      {"focusable", "focusable"}, {"transparent", "transparent"}, {"maximized", "maximized"},
      {"visible", "visible"}, {"decorations", "decorations"}, {"alwaysOnBottom", "always-on-bottom"},
      {"alwaysOnTop", "always-on-top"}, {"visibleOnAllWorkspaces", "visible-on-all-workspaces"},
      {"contentProtected", "content-protected"}, {"skipTaskbar", "skip-taskbar"},
      {"windowClassname", "window-classname"}, {"theme", "theme"}, {"titleBarStyle", "title-bar-style"},
      {"trafficLightPosition", "traffic-light-position"}, {"hiddenTitle", "hidden-title"},
      {"acceptFirstMouse", "accept-first-mouse"}, {"tabbingIdentifier", "tabbing-identifier"},
      {"additionalBrowserArgs", "additional-browser-args"}, {"shadow", "shadow"},
      {"windowEffects", "window-effects"}, {"incognito", "incognito"}, {"parent", "parent"},
      {"proxyUrl", "proxy-url"}, {"zoomHotkeysEnabled", "zoom-hotkeys-enabled"},
      {"browserExtensionsEnabled", "browser-extensions-enabled"}, {"useHttpsScheme", "use-https-scheme"},
      {"devtools", "devtools"}, {"backgroundColor", "background-color"},
      {"backgroundThrottling", "background-throttling"}, {"javascriptDisabled", "javascript-disabled"},
      {"allowLinkPreview", "allow-link-preview"}, {"disableInputAccessoryView", "disable-input-accessory-view"},
      {"dataDirectory", "data-directory"}, {"dataStoreIdentifier", "data-store-identifier"},
      {"scrollBarStyle", "scroll-bar-style"},
  };
  // The count makes a dropped or extra row fail instead of passing silently.
  ASSERT_EQ(names.size(), 57u);
  for (const auto& [camel, kebab] : names) {
    SCOPED_TRACE(camel);
    // For minWidth this builds {"label": "w", "minWidth": 0, "min-width": 0}, and the error must
    // name "minWidth".
    auto result = parseWindowSettings(R"({"label": "w", ")" + camel + R"(": 0, ")" + kebab + R"(": 0})");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "duplicate field `" + camel + "`");
  }
}

TEST(WindowSettingsJson, Errors) {
  struct Case {
    std::string json;
    std::string error;
  };
  // A duplicate is named by the camel name even when the kebab form comes first (user-agent before
  // userAgent), and a repeat inside a nested object names the inner field. Type errors name the
  // expected type and the type found. An unknown enum variant, a nested missing field, a color
  // component over 255 and a two-byte identifier all name the option by its camel name. A
  // non-object document and truncated JSON get their own prefix.
  const std::vector<Case> cases{
      {R"({"label": "w", "width": 1, "width": 2})", "duplicate field `width`"},
      {R"({"label": "w", "minWidth": 1, "min-width": 2})", "duplicate field `minWidth`"},
      {R"({"label": "w", "user-agent": "a", "userAgent": null})", "duplicate field `userAgent`"},
      {R"({"label": "w", "disable_input_accessory_view": true, "disableInputAccessoryView": true})",
       "duplicate field `disableInputAccessoryView`"},
      {R"({"label": "a", "label": "b"})", "duplicate field `label`"},
      {R"({"label": "w", "preventOverflow": {"width": 1, "width": 2, "height": 3}})", "duplicate field `width`"},
      {R"({"width": 1})", "missing field `label`"},
      {R"({"label": "w", "width": "wide"})", "invalid value for `width`: expected a number, got string"},
      {R"({"label": "w", "decorations": 0})", "invalid value for `decorations`: expected a boolean, got number"},
      {R"({"label": "w", "theme": "blue"})", "invalid value for `theme`: unknown variant `blue`"},
      {R"({"label": "w", "prevent-overflow": {"width": 1}})", "invalid value for `preventOverflow`: missing field `height`"},
      {R"({"label": "w", "backgroundColor": [1, 2, 300]})", "invalid value for `backgroundColor`"},
      {R"({"label": "w", "dataStoreIdentifier": [1, 2]})", "invalid value for `dataStoreIdentifier`"},
      {R"([1, 2])", "invalid window description: expected an object"},
      {R"({"label": )", "invalid window description: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto result = parseWindowSettings(c.json);
    ASSERT_FALSE(result);
    // Only the prefix is compared, so the parser may add detail after it; the truncated-JSON case
    // pins only "invalid window description: ".
    EXPECT_EQ(result.error().substr(0, c.error.size()), c.error) << result.error();
  }
}

}  // namespace
}  // namespace tavrin
