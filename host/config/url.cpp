/*
 * Splits an absolute URL string into a Url and writes one back. parseUrl works from the outside
 * in: the scheme before "://", then it drops the fragment, cuts the query at the first '?', takes
 * the path from the first '/', and splits what is left into host and optional port. Each rejection
 * stores a message through fail() and returns nothing. toString joins the stored parts again, so a
 * fragment never reappears.
 */
#include "config/url.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tavrin {

namespace {
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Stores the message only when a destination is given; the false result lets a caller return it
// directly.
bool fail(std::string* error, std::string message) {
  if (error) *error = std::move(message);
  return false;
}

// Requires a letter first, then letters, digits, '+', '-' or '.', so "svn+ssh" passes while "1ab"
// and "" fail.
bool validScheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}
}  // namespace

std::string Url::toString() const {
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  out += path;
  if (!query.empty()) out += "?" + query;
  return out;
}

std::optional<Url> parseUrl(std::string_view text, std::string* error) {
  std::size_t sep = text.find("://");
  if (sep == std::string_view::npos) {
    fail(error, "relative URL without a base: \"" + std::string(text) + "\"");
    return std::nullopt;
  }
  Url url;
  if (!validScheme(text.substr(0, sep))) {
    fail(error, "invalid scheme in \"" + std::string(text) + "\"");
    return std::nullopt;
  }
  url.scheme = lower(text.substr(0, sep));
  std::string_view rest = text.substr(sep + 3);
  // The fragment goes first so a '?' inside it cannot start a query: "h/p#x?y" keeps path "/p" and
  // an empty query.
  if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  if (std::size_t q = rest.find('?'); q != std::string_view::npos) {
    url.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));

  // The last ':' splits off a port only if no ']' follows it, so "[::1]" keeps its colons while
  // "[::1]:8080" gives port 8080; "host:" with nothing after leaves the port unset.
  std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    std::string_view portText = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
    if (!portText.empty()) {
      unsigned value = 0;
      auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
      if (ec != std::errc() || end != portText.data() + portText.size() || value > 65535) {
        fail(error, "invalid port number in \"" + std::string(text) + "\"");
        return std::nullopt;
      }
      url.port = static_cast<std::uint16_t>(value);
    }
  }
  if (authority.empty()) {
    fail(error, "empty host in \"" + std::string(text) + "\"");
    return std::nullopt;
  }
  if (authority.find_first_of(" \t\r\n<>\\^`{|}\"") != std::string_view::npos) {
    fail(error, "invalid host in \"" + std::string(text) + "\"");
    return std::nullopt;
  }
  url.host = lower(authority);
  return url;
}

}  // namespace tavrin
