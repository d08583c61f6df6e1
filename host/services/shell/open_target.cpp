#include "shell/open_target.h"

#include <array>

namespace tavrin::services::shell {
namespace {

// A word character as the pattern's \w means it: ASCII letters, digits and "_",
// and any letter beyond ASCII (taken here as every non-ASCII code point).
std::size_t wordCharLength(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = static_cast<unsigned char>(s[0]);
  if (b < 0x80) return (std::isalnum(b) || b == '_') ? 1 : 0;
  const std::size_t n = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  return n <= s.size() ? n : 0;
}

}  // namespace

bool matchesShellOpenPattern(std::string_view target) {
  static constexpr std::array<std::string_view, 4> prefixes = {"mailto:", "tel:", "http://", "https://"};
  for (auto prefix : prefixes) {
    if (target.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = target.substr(prefix.size());
    const std::size_t word = wordCharLength(rest);
    if (word == 0) continue;
    rest.remove_prefix(word);
    // ".+": at least one more character, none of them a line break.
    if (!rest.empty() && rest.front() != '\n') return true;
  }
  return false;
}

Expected<void> checkShellOpenTarget(std::string_view target) {
  if (matchesShellOpenPattern(target)) return {};
  return fail(std::string("Scoped command argument at position 0 was found, but failed regex validation ") +
              kOpenPattern);
}

Expected<void> checkOpenWith(const std::string& program) {
  static constexpr std::array<std::string_view, 11> known = {
      "open", "start", "xdg-open", "gio", "gnome-open", "kde-open", "wslview", "firefox", "google-chrome", "chromium", "safari"};
  for (auto name : known) {
    if (program == name) return {};
  }
  return fail("unknown program " + program);
}

}  // namespace tavrin::services::shell
