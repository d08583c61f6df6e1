// The JSON type of the bridge: members keep their order (SQL rows rely on it).
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "text/expected.h"

namespace tavrin {

using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects the host takes from outside. Copying and
// writing out a value recurse once per level, so deeper input could end the
// process on a thread's stack.
inline constexpr std::size_t kMaxJsonDepth = 128;

// JSON text of a value; invalid UTF-8 in texts becomes U+FFFD, never a throw.
std::string toJsonText(const Json& value);

// Outside JSON text as a value. Every fault answers a text, never a throw: the
// parser's own errors (numbers beyond a double's range included), nesting deeper
// than kMaxJsonDepth (found before parsing) and NUL bytes, which the parser would
// take for the end of the input.
Expected<Json> parseJsonText(std::string_view text);

}  // namespace tavrin
