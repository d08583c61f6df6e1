#include "fs/path_input.h"

#include <string_view>

namespace tavrin::services::files {
namespace fs = std::filesystem;
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// "file:///a/b", "file://localhost/a/b" and "file:/a/b" name "/a/b".
Result<std::string> fileUrlToPath(std::string_view url) {
  std::string_view rest = url.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (slash == std::string_view::npos || !(host.empty() || host == "localhost")) {
      return fail("URL is not a valid path");
    }
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest.front() != '/') return fail("URL is not a valid path");
  const auto end = rest.find_first_of("?#");
  return percentDecode(rest.substr(0, end));
}

bool hasParentComponent(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto part = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    if (part == "..") return true;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return false;
}

}  // namespace

std::string percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() + 0 && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

Result<fs::path> resolvePath(const std::string& text, const std::optional<fs::path>& baseDir) {
  std::string path = text;
  if (startsWithNoCase(text, "file:")) {
    auto decoded = fileUrlToPath(text);
    if (!decoded) return fail(decoded.error());
    path = decoded.value();
  }
  if (hasParentComponent(path)) return fail(kTraversalError);
  // The system would stop reading the name at the first NUL: another file than the one checked.
  if (path.find('\0') != std::string::npos) return fail(kNulInPathError);
  fs::path p(path);
  if (p.is_relative() && baseDir) p = *baseDir / p;
  return p.lexically_normal();
}

}  // namespace tavrin::services::files
