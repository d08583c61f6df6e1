/*
 * Maps the two links to their control names and WebSocket paths; unknown names and paths give no
 * link.
 */
#include "link.hpp"

namespace tavrin::sim {

// Any link other than App prints as sys.
std::string_view linkName(Link link) { return link == Link::App ? "app" : "sys"; }

std::optional<Link> linkFromName(std::string_view name) {
  if (name == "app") return Link::App;
  if (name == "sys") return Link::Sys;
  return std::nullopt;
}

std::optional<Link> linkFromPath(std::string_view path) {
  if (path == "/wsApp") return Link::App;
  if (path == "/wsSys") return Link::Sys;
  return std::nullopt;
}

}  // namespace tavrin::sim
