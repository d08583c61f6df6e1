// Byte-level text helpers shared by the host: the one UTF-8 check, lossy
// UTF-8 and percent escapes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

// Where a byte string stops being valid UTF-8. `length` is empty when the
// input ends inside a sequence that could still be completed.
struct Utf8Fault {
  std::size_t validUpTo = 0;
  std::optional<std::size_t> length;
};

[[nodiscard]] std::optional<Utf8Fault> findUtf8Fault(std::string_view bytes);
[[nodiscard]] inline bool isValidUtf8(std::string_view bytes) { return !findUtf8Fault(bytes); }

// "invalid utf-8 sequence of 1 bytes from index 3" and its "incomplete" twin.
[[nodiscard]] std::string describeUtf8Fault(const Utf8Fault& fault);

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD (each maximal
// invalid subpart once); valid UTF-8 comes back unchanged.
[[nodiscard]] std::string utf8Lossy(std::string_view bytes);

// Decodes "%XX" escapes; a "%" not followed by two hex digits stays as it is.
// The result is raw bytes (not yet checked as UTF-8).
[[nodiscard]] std::string percentDecodeBytes(std::string_view text);

}  // namespace tavrin
