// The phone's two WebSocket links and the connection a test peer has on one of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bytes.hpp"

namespace tavrin::sim {

enum class Link { App, Sys };

std::string_view linkName(Link link);                    // "app" / "sys"
std::optional<Link> linkFromName(std::string_view name);  // "app" / "sys"
std::optional<Link> linkFromPath(std::string_view path);  // "/wsApp" / "/wsSys"

// One accepted WebSocket on a link. Called on the simulator's one I/O thread only.
class Channel {
 public:
  virtual ~Channel() = default;
  virtual Link link() const = 0;
  virtual int id() const = 0;
  // Each call is one WebSocket message; messages go out in call order.
  virtual void sendBinary(Bytes message) = 0;
  virtual void sendText(std::string message) = 0;
  // A clean close after the messages already queued.
  virtual void close(std::uint16_t code, std::string reason) = 0;
  // Drops what is queued and resets the TCP connection.
  virtual void abort() = 0;
};

}  // namespace tavrin::sim
