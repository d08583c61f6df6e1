/*
 * Turns a path argument into a checked, lexically normalised filesystem path. resolvePath first
 * converts a "file:" URL, whose prefix may be in any case, into a path with fileUrlToPath. It then
 * refuses any ".." component or NUL byte in that path, and only after that joins a relative result
 * onto the optional base directory.
 */
#include "fs/path_input.h"

#include "text/utf8_text.h"

#include <string_view>

namespace tavrin::services::files {
namespace fs = std::filesystem;
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only `text` is lowered, so `prefix` must be lower case; "FILE:" then matches "file:".
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// "file:///a/b", "file://localhost/a/b" and "file:/a/b" name "/a/b".
Expected<std::string> fileUrlToPath(std::string_view url) {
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
  return percentDecodeBytes(rest.substr(0, end));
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

Expected<fs::path> resolvePath(const std::string& text, const std::optional<fs::path>& baseDir) {
  std::string path = text;
  if (startsWithNoCase(text, "file:")) {
    auto decoded = fileUrlToPath(text);
    if (!decoded) return fail(decoded.error());
    path = decoded.value();
  }
  // This runs on the raw text because lexically_normal would fold "a/../b" into "b" and hide the
  // "..".
  if (hasParentComponent(path)) return fail(kTraversalError);
  // The system would stop reading the name at the first NUL: another file than the one checked.
  if (path.find('\0') != std::string::npos) return fail(kNulInPathError);
  fs::path p(path);
  if (p.is_relative() && baseDir) p = *baseDir / p;
  return p.lexically_normal();
}

}  // namespace tavrin::services::files
