/*
 * Looks for a DRM render node by checking the names of the folder's entries.
 */
#include "platform/render_node.h"

#include <string>

namespace tavrin {

bool hasRenderNode(const std::filesystem::path& driDir) {
  std::error_code error;
  // A missing or unreadable folder sets the error, which ends the loop, and counts as having no
  // render node.
  for (std::filesystem::directory_iterator it(driDir, error), end; !error && it != end; it.increment(error))
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  return false;
}

}  // namespace tavrin
