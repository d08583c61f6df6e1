// A small absolute-URL reader: scheme, host, port and path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin {

struct Url {
  std::string scheme;  // lower case
  std::string host;    // lower case
  std::optional<std::uint16_t> port;
  std::string path;    // "/" when absent
  std::string query;   // without "?"

  [[nodiscard]] std::string toString() const;
  friend bool operator==(const Url&, const Url&) = default;
};

// Parses "scheme://host[:port][/path][?query][#fragment]"; nothing (and the
// reason in `error` when given) otherwise.
[[nodiscard]] std::optional<Url> parseUrl(std::string_view text, std::string* error = nullptr);

}  // namespace tavrin
