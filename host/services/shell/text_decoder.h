// Decoding program output named by a WHATWG Encoding Standard label ("gbk",
// "shift_jis", "utf-16le" …) into UTF-8 through iconv. Malformed input becomes U+FFFD;
// a leading byte-order mark is dropped.
#pragma once

#include <string>
#include <string_view>

#include "text/expected.h"

namespace tavrin::services::shell {

inline constexpr std::string_view kUnknownEncoding = "unknown encoding ";

class TextDecoder {
 public:
  // "unknown encoding <label>" for a label the standard does not know.
  static Expected<TextDecoder> forLabel(std::string_view label);

  std::string decode(std::string_view bytes) const;
  const std::string& name() const { return name_; }  // the standard's name, "GBK"

 private:
  TextDecoder(std::string name, std::string iconvName) : name_(std::move(name)), iconv_(std::move(iconvName)) {}
  std::string name_;
  std::string iconv_;
};

}  // namespace tavrin::services::shell
