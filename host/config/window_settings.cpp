/*
 * Reads a window description from JSON text into WindowSettings through a table of options, each a
 * name plus a setter that checks the value's JSON type and stores it. optionsByKey maps each
 * camel-case name and its kebab-case form to the same table entry. parseWindowSettings parses
 * once, with a callback that lists top-level keys in order and notes repeated keys in nested
 * objects. It rejects repeats, applies the setters of known keys, turns any BadValue into an error
 * naming the option, skips unknown keys and requires a label.
 */
#include "config/window_settings.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavrin {

namespace {

using nlohmann::json;

// A value of the wrong shape; the reader adds the option name.
struct BadValue : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Each reader throws BadValue naming the JSON type it got, e.g. "expected a boolean, got null"
// when a plain boolean option is set to null.
bool readBool(const json& v) {
  if (!v.is_boolean()) throw BadValue("expected a boolean, got " + std::string(v.type_name()));
  return v.get<bool>();
}
std::string readString(const json& v) {
  if (!v.is_string()) throw BadValue("expected a string, got " + std::string(v.type_name()));
  return v.get<std::string>();
}
double readNumber(const json& v) {
  if (!v.is_number()) throw BadValue("expected a number, got " + std::string(v.type_name()));
  return v.get<double>();
}
// Null maps to no value, so an explicit null clears an optional option; any other value goes to
// read, whose BadValue passes through.
template <class F>
auto orNone(const json& v, F read) -> std::optional<decltype(read(v))> {
  if (v.is_null()) return std::nullopt;
  return read(v);
}

// Matches the exact text, case included. For titleBarStyle "hidden" the error reads "unknown
// variant `hidden`, expected one of visible, transparent, overlay", in table order.
template <class E>
E readEnum(const json& v, std::initializer_list<std::pair<std::string_view, E>> names) {
  std::string text = readString(v);
  for (const auto& [name, value] : names) {
    if (name == text) return value;
  }
  std::string expected;
  for (const auto& [name, value] : names) expected += (expected.empty() ? "" : ", ") + std::string(name);
  throw BadValue("unknown variant `" + text + "`, expected one of " + expected);
}

// Reads a required numeric field of an object, so {"x": 1} for trafficLightPosition fails with
// "missing field `y`".
double member(const json& v, const char* name) {
  if (!v.is_object() || !v.contains(name)) throw BadValue(std::string("missing field `") + name + "`");
  return readNumber(v.at(name));
}

// Only JSON integers from 0 to 255 pass: 12.0, -1 and 256 are all rejected.
std::uint8_t readByte(const json& v) {
  if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 255) {
    throw BadValue("expected an integer from 0 to 255");
  }
  return static_cast<std::uint8_t>(v.get<std::int64_t>());
}

// Accepts either form; alpha keeps its default 255 when only three parts are given. For "#ff8000"
// the pairs at offsets 1, 3 and 5 give r 255, g 128, b 0.
RgbaColor readColor(const json& v) {
  RgbaColor color;
  if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    color.r = readByte(v[0]);
    color.g = readByte(v[1]);
    color.b = readByte(v[2]);
    if (v.size() == 4) color.a = readByte(v[3]);
    return color;
  }
  if (v.is_string()) {
    std::string text = v.get<std::string>();
    bool hex = (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
               std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isxdigit(c); });
    if (hex) {
      // The check above guarantees two hex digits at each offset, so the value is at most 255 and
      // fits the byte.
      auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)); };
      color.r = at(1);
      color.g = at(3);
      color.b = at(5);
      if (text.size() == 9) color.a = at(7);
      return color;
    }
  }
  throw BadValue("expected a colour as [r, g, b], [r, g, b, a], \"#rrggbb\" or \"#rrggbbaa\"");
}

using Setter = std::function<void(WindowSettings&, const json&)>;
struct Option {
  std::string_view name;
  Setter set;
};

// Each macro names its option with #field, so the JSON key is always spelled exactly as the struct
// member.
#define TAVRIN_BOOL(field) Option{#field, [](WindowSettings& w, const json& v) { w.field = readBool(v); }}
#define TAVRIN_TEXT(field) Option{#field, [](WindowSettings& w, const json& v) { w.field = readString(v); }}
#define TAVRIN_OPT_TEXT(field) Option{#field, [](WindowSettings& w, const json& v) { w.field = orNone(v, readString); }}
#define TAVRIN_NUMBER(field) Option{#field, [](WindowSettings& w, const json& v) { w.field = readNumber(v); }}
#define TAVRIN_OPT_NUMBER(field) Option{#field, [](WindowSettings& w, const json& v) { w.field = orNone(v, readNumber); }}

// Built once; optionsByKey keeps pointers into this vector, which stay valid because it is a
// static const that is never resized.
const std::vector<Option>& options() {
  static const std::vector<Option> all{
      TAVRIN_TEXT(label),
      TAVRIN_BOOL(create),
      TAVRIN_TEXT(url),
      TAVRIN_OPT_TEXT(userAgent),
      TAVRIN_BOOL(dragDropEnabled),
      TAVRIN_BOOL(center),
      TAVRIN_OPT_NUMBER(x),
      TAVRIN_OPT_NUMBER(y),
      TAVRIN_NUMBER(width),
      TAVRIN_NUMBER(height),
      TAVRIN_OPT_NUMBER(minWidth),
      TAVRIN_OPT_NUMBER(minHeight),
      TAVRIN_OPT_NUMBER(maxWidth),
      TAVRIN_OPT_NUMBER(maxHeight),
      Option{"preventOverflow",
             [](WindowSettings& w, const json& v) {
               // Null clears the option, a boolean or a {width, height} object picks one
               // alternative of the variant, anything else is rejected.
               if (v.is_null()) w.preventOverflow.reset();
               else if (v.is_boolean()) w.preventOverflow = v.get<bool>();
               else if (v.is_object()) w.preventOverflow = WindowMargin{member(v, "width"), member(v, "height")};
               else throw BadValue("expected a boolean or {width, height}");
             }},
      TAVRIN_BOOL(resizable),
      TAVRIN_BOOL(maximizable),
      TAVRIN_BOOL(minimizable),
      TAVRIN_BOOL(closable),
      TAVRIN_TEXT(title),
      TAVRIN_BOOL(fullscreen),
      TAVRIN_BOOL(focus),
      TAVRIN_BOOL(focusable),
      TAVRIN_BOOL(transparent),
      TAVRIN_BOOL(maximized),
      TAVRIN_BOOL(visible),
      TAVRIN_BOOL(decorations),
      TAVRIN_BOOL(alwaysOnBottom),
      TAVRIN_BOOL(alwaysOnTop),
      TAVRIN_BOOL(visibleOnAllWorkspaces),
      TAVRIN_BOOL(contentProtected),
      TAVRIN_BOOL(skipTaskbar),
      TAVRIN_OPT_TEXT(windowClassname),
      Option{"theme",
             [](WindowSettings& w, const json& v) {
               w.theme = orNone(v, [](const json& t) {
                 return readEnum<WindowTheme>(t, {{"light", WindowTheme::Light}, {"dark", WindowTheme::Dark}});
               });
             }},
      Option{"titleBarStyle",
             [](WindowSettings& w, const json& v) {
               w.titleBarStyle = readEnum<TitleBarStyle>(v, {{"visible", TitleBarStyle::Visible},
                                                             {"transparent", TitleBarStyle::Transparent},
                                                             {"overlay", TitleBarStyle::Overlay}});
             }},
      Option{"trafficLightPosition",
             [](WindowSettings& w, const json& v) {
               w.trafficLightPosition =
                   orNone(v, [](const json& p) { return WindowPosition{member(p, "x"), member(p, "y")}; });
             }},
      TAVRIN_BOOL(hiddenTitle),
      TAVRIN_BOOL(acceptFirstMouse),
      TAVRIN_OPT_TEXT(tabbingIdentifier),
      TAVRIN_OPT_TEXT(additionalBrowserArgs),
      TAVRIN_BOOL(shadow),
      Option{"windowEffects",
             [](WindowSettings& w, const json& v) {
               // The object is kept as its dumped JSON text: {"blur": true} is stored as the
               // string {"blur":true}.
               if (!v.is_null() && !v.is_object()) throw BadValue("expected an object");
               w.windowEffects = orNone(v, [](const json& e) { return e.dump(); });
             }},
      TAVRIN_BOOL(incognito),
      TAVRIN_OPT_TEXT(parent),
      Option{"proxyUrl",
             [](WindowSettings& w, const json& v) {
               w.proxyUrl = orNone(v, readString);
             }},
      TAVRIN_BOOL(zoomHotkeysEnabled),
      TAVRIN_BOOL(browserExtensionsEnabled),
      TAVRIN_BOOL(useHttpsScheme),
      Option{"devtools", [](WindowSettings& w, const json& v) { w.devtools = orNone(v, readBool); }},
      Option{"backgroundColor", [](WindowSettings& w, const json& v) { w.backgroundColor = orNone(v, readColor); }},
      Option{"backgroundThrottling",
             [](WindowSettings& w, const json& v) {
               w.backgroundThrottling = orNone(v, [](const json& t) {
                 return readEnum<BackgroundThrottling>(t, {{"disabled", BackgroundThrottling::Disabled},
                                                           {"suspend", BackgroundThrottling::Suspend},
                                                           {"throttle", BackgroundThrottling::Throttle}});
               });
             }},
      TAVRIN_BOOL(javascriptDisabled),
      TAVRIN_BOOL(allowLinkPreview),
      TAVRIN_BOOL(disableInputAccessoryView),
      TAVRIN_OPT_TEXT(dataDirectory),
      Option{"dataStoreIdentifier",
             [](WindowSettings& w, const json& v) {
               w.dataStoreIdentifier = orNone(v, [](const json& a) {
                 // Exactly 16 entries, each checked by readByte.
                 if (!a.is_array() || a.size() != 16) throw BadValue("expected an array of 16 bytes");
                 std::array<std::uint8_t, 16> id{};
                 for (std::size_t i = 0; i < 16; ++i) id[i] = readByte(a[i]);
                 return id;
               });
             }},
      Option{"scrollBarStyle",
             [](WindowSettings& w, const json& v) {
               w.scrollBarStyle = readEnum<ScrollBarStyle>(
                   v, {{"default", ScrollBarStyle::Default}, {"fluentOverlay", ScrollBarStyle::FluentOverlay}});
             }},
  };
  return all;
}

#undef TAVRIN_BOOL
#undef TAVRIN_TEXT
#undef TAVRIN_OPT_TEXT
#undef TAVRIN_NUMBER
#undef TAVRIN_OPT_NUMBER

// Puts '-' before each upper-case letter and lowers it: "dragDropEnabled" becomes
// "drag-drop-enabled". Names without capitals, such as "label", come out unchanged.
std::string kebabCase(std::string_view camel) {
  std::string out;
  for (char c : camel) {
    if (std::isupper(static_cast<unsigned char>(c))) {
      out += '-';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  return out;
}

// Every accepted key -> the option it names.
const std::map<std::string, const Option*, std::less<>>& optionsByKey() {
  static const auto byKey = [] {
    std::map<std::string, const Option*, std::less<>> keys;
    for (const Option& option : options()) {
      keys.emplace(std::string(option.name), &option);
      // For single-word names both keys are equal, and this second emplace adds nothing.
      keys.emplace(kebabCase(option.name), &option);
    }
    // A third, snake-case spelling for this one option; at() finds the camel-case entry inserted
    // above.
    keys.emplace("disable_input_accessory_view", keys.at("disableInputAccessoryView"));
    return keys;
  }();
  return byKey;
}

}  // namespace

Expected<WindowSettings> parseWindowSettings(std::string_view text) {
  // The keys of the top-level object in order, and the first key repeated
  // inside any nested object (the parser itself keeps only the last value).
  std::vector<std::string> topKeys;
  // One key set per object still open, innermost last; a failed insert means the key already
  // occurred in that object.
  std::vector<std::set<std::string>> open;
  std::string nestedRepeat;
  json::parser_callback_t watch = [&](int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open.emplace_back();
        break;
      case json::parse_event_t::object_end:
        if (!open.empty()) open.pop_back();
        break;
      case json::parse_event_t::key: {
        std::string key = parsed.get<std::string>();
        // Keys at depth 1 belong to the top-level object; repeats stay in this list so the check
        // further down can see them.
        if (depth == 1) topKeys.push_back(key);
        // Only top-level keys are listed, so repeats deeper down are caught here; just the first
        // one found is kept for the message.
        if (!open.empty() && !open.back().insert(key).second && depth > 1 && nestedRepeat.empty()) {
          nestedRepeat = key;
        }
        break;
      }
      default:
        break;
    }
    return true;
  };

  json root;
  try {
    root = json::parse(text.begin(), text.end(), watch);
  } catch (const json::exception& e) {
    return fail(std::string("invalid window description: ") + e.what());
  }
  if (!root.is_object()) {
    return fail("invalid window description: expected an object, got " + std::string(root.type_name()));
  }
  // A nested repeat fails before any option is read, whether or not the key that holds it is a
  // known option.
  if (!nestedRepeat.empty()) {
    return fail("duplicate field `" + nestedRepeat + "`");
  }

  // Repeats are counted per option, not per key, so {"maxWidth":1,"max-width":2} fails with
  // "duplicate field `maxWidth`"; a repeated unknown key is not reported.
  std::set<const Option*> seen;
  for (const std::string& key : topKeys) {
    auto it = optionsByKey().find(key);
    if (it == optionsByKey().end()) continue;  // unknown keys are ignored
    if (!seen.insert(it->second).second) {
      return fail("duplicate field `" + std::string(it->second->name) + "`");
    }
  }

  WindowSettings settings;
  bool hasLabel = false;
  // Each known option occurs once by now, so the order in which items() visits the keys cannot
  // change the result.
  for (const auto& [key, value] : root.items()) {
    auto it = optionsByKey().find(key);
    if (it == optionsByKey().end()) continue;
    try {
      it->second->set(settings, value);
    } catch (const BadValue& e) {
      // The camel-case name is reported whatever key was used, e.g. "invalid value for `width`:
      // expected a number, got string".
      return fail("invalid value for `" + std::string(it->second->name) + "`: " + e.what());
    }
    // Label has only an empty default, so the loop notes whether any of its keys set it.
    if (it->second->name == "label") hasLabel = true;
  }
  if (!hasLabel) {
    return fail("missing field `label`");
  }
  return settings;
}

// Starts from the struct defaults and changes only these fields; every other option keeps its
// default.
WindowSettings mainWindowSettings() {
  WindowSettings main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Tavrin开发者工具";
  main.width = 1280;
  main.height = 720;
  main.decorations = false;
  main.devtools = true;
  return main;
}

}  // namespace tavrin
