// Glob patterns over window labels and page addresses: "*" any run of
// characters, "?" one character, "[abc]", "[a-z]" and "[!x]" one of a set.
#pragma once

#include <string>
#include <string_view>

#include "text/expected.h"

namespace tavrin {

class GlobPattern {
 public:
  // Fails with the reason when the pattern does not compile (an unclosed "[").
  [[nodiscard]] static Expected<GlobPattern> compile(std::string_view text);
  [[nodiscard]] bool matches(std::string_view subject) const;
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  explicit GlobPattern(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace tavrin
