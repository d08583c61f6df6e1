// Cuts a byte stream into lines: a line ends at the first "\n" of the bytes at hand,
// or, when they hold none, at the first "\r"; the terminator stays with the line.
// Bytes without a terminator wait for more; finish() hands out what is left.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::services::shell {

class LineSplitter {
 public:
  std::vector<std::string> feed(std::string_view bytes);
  std::optional<std::string> finish();

 private:
  std::string pending_;
};

}  // namespace tavrin::services::shell
