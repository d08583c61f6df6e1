// Glob patterns over window labels and page addresses: "*" any run of
// characters, "?" one character, "[abc]", "[a-z]" and "[!x]" one of a set.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

class GlobPattern {
 public:
  // Nothing when the pattern does not compile (an unclosed "["); the reason
  // goes to `error` when given.
  [[nodiscard]] static std::optional<GlobPattern> compile(std::string_view text,
                                                          std::string* error = nullptr);
  [[nodiscard]] bool matches(std::string_view subject) const;
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  explicit GlobPattern(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace tavrin
