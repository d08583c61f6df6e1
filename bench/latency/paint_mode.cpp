// Prints how the host's web view paints on this machine, by the host's own decision
// (platform/render_node.h): "composited" with a GPU render node, "uncomposited" without.
// The latency floor paints its window the same way.
#include <cstdio>

#include "platform/render_node.h"

int main() {
  std::puts(tavrin::hasRenderNode() ? "composited" : "uncomposited");
  return 0;
}
