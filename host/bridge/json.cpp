/*
 * Turns outside JSON text into values and values back into text. A quick byte scan runs before the
 * parser, so NUL bytes and over-deep nesting come back as a fault text and never reach it.
 */
#include "bridge/json.h"

namespace tavrin {

namespace {

// The first structural fault that the parser would not report itself.
std::string scanFault(std::string_view text) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') return "unexpected NUL byte at byte " + std::to_string(i + 1);
    if (inString) {
      // Brackets inside strings are not counted. After a backslash the next byte, even a quote,
      // stays in the string.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // For example, 129 opening brackets in a row fail at byte 129, since the limit is 128.
      if (++depth > kMaxJsonDepth)
        return "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels at byte " + std::to_string(i + 1);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return {};
}

}  // namespace

std::string toJsonText(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Expected<Json> parseJsonText(std::string_view text) {
  if (std::string fault = scanFault(text); !fault.empty()) return fail(std::move(fault));
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

}  // namespace tavrin
