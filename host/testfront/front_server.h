// The loopback HTTP front: the app's files, the IPC endpoint, the posted
// message road, an event stream of page scripts and a control endpoint.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "testfront/loopback_platform.h"
#include "text/expected.h"

namespace tavrin {

struct FrontScripts {
  std::string core;
  std::string sender;
  std::vector<std::string> services;
  std::string front;  // the shim that stands in for the web view's message handler
};

// Threads: serve() serves on threads of its own, which stop() joins; every
// platform call is posted to the loop.
class FrontServer {
 public:
  // `log` takes the front's own diagnostics.
  FrontServer(LoopbackPlatform& platform, std::string frontKey, Logger& log);
  ~FrontServer();
  // Binds 127.0.0.1 on a free port; answers the port.
  [[nodiscard]] Expected<std::uint16_t> bind();
  // Serves on threads of its own until stop().
  void serve();
  // Loop thread, once the loop has ended: stops accepting, ends every open
  // connection and the page's event stream, and joins every thread of the front,
  // waiting at most `wait`; false when some still run (call again, dropping the
  // loop's late tasks in between: a request may wait for the loop).
  [[nodiscard]] bool stop(std::chrono::milliseconds wait);
  void setScripts(FrontScripts scripts);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrin
