// The services the builder brings itself, in their order: path, event,
// window, webview, app, resources, image, menu, then the channel service.
#pragma once

#include <memory>
#include <vector>

#include "bridge/service.h"

namespace tavrin {

std::vector<std::unique_ptr<Service>> coreServices();

}  // namespace tavrin
