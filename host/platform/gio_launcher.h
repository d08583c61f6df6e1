// The system's Launcher: GIO's default handlers for addresses, and named
// programs started detached by the host's child starter.
#pragma once

#include <memory>

#include "platform/launcher.h"

namespace tavrin {

std::unique_ptr<Launcher> makeGioLauncher();

}  // namespace tavrin
