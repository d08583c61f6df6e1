#include "text/url.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace tavrin {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char so bytes at or above 0x80 never reach std::tolower as negative
  // values.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool validScheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

struct Special {
  std::string_view scheme;
  // Empty for file, so any explicit port on a file URL is kept.
  std::optional<std::uint16_t> defaultPort;
};
constexpr std::array<Special, 6> kSpecial{{{"http", 80},
                                           {"https", 443},
                                           {"ws", 80},
                                           {"wss", 443},
                                           {"ftp", 21},
                                           {"file", std::nullopt}}};

const Special* special(std::string_view scheme) {
  for (const auto& s : kSpecial)
    if (s.scheme == scheme) return &s;
  return nullptr;
}

// The URL standard's forbidden host code points ("%" too: escapes in hosts are not decoded here).
bool forbiddenInHost(unsigned char c) {
  static constexpr std::string_view kForbidden = "#/:<>?@[\\]^|%";
  return c <= ' ' || c == 0x7F || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

Failure failed(std::string_view text, std::string_view why) {
  return fail(std::string(why) + " in \"" + std::string(text) + "\"");
}

}  // namespace

std::string Url::toString() const { return origin() + path + (query.empty() ? "" : "?" + query); }

std::string Url::origin() const {
  std::string out = scheme + "://" + host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

Expected<Url> parseUrl(std::string_view text) {
  if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; }))
    return failed(text, "control character or space");
  // The first colon is taken as the end of the scheme, so "localhost:1420" has the scheme
  // "localhost", which is not special and lacks "//", and fails with "no authority".
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || !validScheme(text.substr(0, colon)))
    return failed(text, "no scheme");
  Url url;
  url.scheme = lower(text.substr(0, colon));
  const Special* sp = special(url.scheme);
  std::string_view rest = text.substr(colon + 1);
  if (sp) {
    // Any run of "/" and "\" leads to the authority.
    rest.remove_prefix(std::min(rest.find_first_not_of("/\\"), rest.size()));
  } else {
    if (rest.substr(0, 2) != "//") return failed(text, "no authority");
    rest.remove_prefix(2);
  }
  const std::size_t authorityEnd = rest.find_first_of(sp ? "/\\?#" : "/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view portText;
  const std::size_t hostEnd = authority.rfind(':');
  const bool bracketed = !authority.empty() && authority.front() == '[';
  // The last colon separates the port unless it sits inside brackets: "[::1]:8080" splits at index
  // 5 because "]" is at 4, while "[::1" has no "]" and stays whole.
  if (hostEnd != std::string_view::npos && (!bracketed || authority.find(']') < hostEnd)) {
    host = authority.substr(0, hostEnd);
    portText = authority.substr(hostEnd + 1);
  }
  if (host.empty()) return failed(text, "empty host");
  if (bracketed) {
    if (host.back() != ']' || host.size() < 3) return failed(text, "invalid host");
    if (!std::all_of(host.begin() + 1, host.end() - 1,
                     [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; }))
      return failed(text, "invalid host");
  } else if (std::any_of(host.begin(), host.end(), [](unsigned char c) { return forbiddenInHost(c) || c >= 0x80; })) {
    return failed(text, "invalid host");
  }
  url.host = lower(host);
  if (!portText.empty()) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    // "99999" fails the range check, and "8x" stops from_chars early, so `end` falls short of the
    // text end.
    if (ec != std::errc() || end != portText.data() + portText.size() || value > 65535)
      return failed(text, "invalid port number");
    if (!sp || sp->defaultPort != value) url.port = static_cast<std::uint16_t>(value);
  }

  // The fragment is cut first, so a "?" inside it cannot start a query; "?x=1#frag" gives the
  // query "x=1".
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  if (const auto q = rest.find('?'); q != std::string_view::npos) {
    url.query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  url.path = rest.empty() ? "/" : std::string(rest);
  if (sp) std::replace(url.path.begin(), url.path.end(), '\\', '/');
  return url;
}

std::string originOf(std::string_view url) {
  auto parsed = parseUrl(url);
  return parsed ? parsed->origin() : std::string();
}

bool mayNavigate(std::string_view uri, std::string_view appOrigin) {
  // Exact, case-sensitive matches only; "about:config" falls through, fails to parse for lack of
  // "//", and is refused.
  if (uri == "about:blank" || uri == "about:srcdoc") return true;
  if (uri.substr(0, 5) == "blob:") uri.remove_prefix(5);
  const std::string origin = originOf(uri);
  // The emptiness check keeps an unparsable URI from matching an appOrigin that also fails to
  // parse, since both would be "".
  return !origin.empty() && origin == originOf(appOrigin);
}

}  // namespace tavrin
