// Text helpers shared by the services: UTF-8 checks and system error texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::services {

// Where a byte string stops being valid UTF-8. `length` is empty when the
// input ends inside a sequence that could still be completed.
struct Utf8Fault {
  std::size_t validUpTo = 0;
  std::optional<std::size_t> length;
};

std::optional<Utf8Fault> findUtf8Fault(std::string_view bytes);

// "invalid utf-8 sequence of 1 bytes from index 3" and its "incomplete" twin.
std::string describeUtf8Fault(const Utf8Fault& fault);

// "No such file or directory (os error 2)".
std::string osErrorText(int err);

}  // namespace tavrin::services
