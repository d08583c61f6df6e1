// Content typing of served files: by leading bytes first, then by extension.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tavrin {

// The signature match of `bytes`, or "" when no known signature matches.
[[nodiscard]] std::string_view sniffMimeType(std::span<const std::uint8_t> bytes);

// The type by the text after the last "." of `path` ("text/html" when
// unknown; a path without "." is compared as a whole).
[[nodiscard]] std::string_view mimeTypeByExtension(std::string_view path);

// A path ending in ".svg" is typed by extension; otherwise a signature
// match other than "text/plain" decides; otherwise the extension.
[[nodiscard]] std::string guessMimeType(std::span<const std::uint8_t> bytes, std::string_view path);

}  // namespace tavrin
