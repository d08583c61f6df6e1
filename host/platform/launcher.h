// Opening links and paths outside the host, as the core sees it. The GTK
// build opens them with the system's handlers (gio_launcher.*); tests record.
#pragma once

#include <string>

#include "text/expected.h"

namespace tavrin {

// Threads: any; neither call waits for the opened program, which may outlive the host.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // With the system's default handler for the address or path.
  [[nodiscard]] virtual Expected<void> openDefault(const std::string& target) = 0;
  // With `program` (a path, or a name looked up on PATH), the target its one argument.
  [[nodiscard]] virtual Expected<void> openWith(const std::string& program, const std::string& target) = 0;
};

}  // namespace tavrin
