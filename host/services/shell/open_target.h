// What "plugin:shell|open" and "plugin:opener|open_url" accept; the platform's
// Launcher opens it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/expected.h"

namespace tavrin::services::shell {

inline constexpr const char* kOpenPattern = "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";

// ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+ : one word character after the
// scheme, then at least one character more.
bool matchesShellOpenPattern(std::string_view target);
Expected<void> checkShellOpenTarget(std::string_view target);

// The programs `with` may name.
Expected<void> checkOpenWith(const std::string& program);

}  // namespace tavrin::services::shell
