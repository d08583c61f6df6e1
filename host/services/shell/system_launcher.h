// The system's Launcher: GIO's default handlers, and programs started detached.
#pragma once

#include <memory>

#include "shell/open_target.h"

namespace tavrin::services::shell {

std::unique_ptr<Launcher> makeSystemLauncher();

}  // namespace tavrin::services::shell
