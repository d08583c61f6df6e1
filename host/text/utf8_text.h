// Byte-level text helpers shared by the host: percent escapes and lossy UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tavrin {

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD (each maximal
// invalid subpart once); valid UTF-8 comes back unchanged.
[[nodiscard]] std::string utf8Lossy(std::string_view bytes);

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as it is.
// The result is raw bytes (not yet checked as UTF-8).
[[nodiscard]] std::string percentDecodeBytes(std::string_view text);

}  // namespace tavrin
