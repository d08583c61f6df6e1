// What "plugin:shell|open" and "plugin:opener|open_url" accept, and the small
// interface through which the system opens it.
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

// Threading: any thread; neither call waits for the opened program.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // The system's default handler for the address.
  virtual Expected<void> openDefault(const std::string& target) = 0;
  // `program` with the target as its one argument, by argument vector.
  virtual Expected<void> openWith(const std::string& program, const std::string& target) = 0;
};

}  // namespace tavrin::services::shell
