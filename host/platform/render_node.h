// Whether the machine has a GPU the web view can draw with: a DRM render node.
#pragma once

#include <filesystem>

namespace tavrin {

// True when `driDir` holds a render node ("renderD128" …). Without one WebKit's
// compositor runs on Mesa's software rasteriser.
bool hasRenderNode(const std::filesystem::path& driDir = "/dev/dri");

}  // namespace tavrin
