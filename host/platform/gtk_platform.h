// The platform on GTK 3 + WebKitGTK 4.1. The only file set that includes
// toolkit headers; everything else sees platform.h.
#pragma once

#include <memory>

#include "log/logger.h"
#include "platform/platform.h"

namespace tavrin {

// Threads: made and used on the main thread (which becomes the loop thread).
// `log` takes the platform's diagnostics and outlives it.
std::unique_ptr<Platform> makeGtkPlatform(Logger& log);

}  // namespace tavrin
