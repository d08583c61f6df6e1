// The host's one reader of absolute URLs, following the URL standard where it
// decides who a page is: special schemes (http, https, ws, wss, ftp, file) take
// "\" for "/", user info before the last "@" of the authority is not the host,
// default ports are dropped, and a host holding a forbidden code point fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/expected.h"

namespace tavrin {

struct Url {
  std::string scheme;  // lower case
  std::string host;    // lower case
  std::optional<std::uint16_t> port;  // empty for the scheme's default port
  std::string path;    // "/" when absent
  std::string query;   // without "?"

  [[nodiscard]] std::string toString() const;
  // "scheme://host[:port]"
  [[nodiscard]] std::string origin() const;
  friend bool operator==(const Url&, const Url&) = default;
};

// Parses "scheme://[userinfo@]host[:port][/path][?query][#fragment]"; else
// fails with the reason. Texts holding control characters or spaces are
// refused rather than cleaned.
[[nodiscard]] Expected<Url> parseUrl(std::string_view text);

// The origin of `url` ("scheme://host[:port]"), or "" when it is not a URL.
[[nodiscard]] std::string originOf(std::string_view url);

// Whether the top frame may show `uri` while the app lives at `appOrigin`:
// pages of that origin, object URLs it made, and the blank and inline frames
// that share their parent's origin.
[[nodiscard]] bool mayNavigate(std::string_view uri, std::string_view appOrigin);

}  // namespace tavrin
