// From a parsed command to its answer: key check, origin, gate, service.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/command.h"
#include "bridge/page_link.h"
#include "bridge/plugin_set.h"
#include "bridge/responder.h"
#include "log/logger.h"
#include "text/url.h"

namespace tavrin {

struct Caller {
  std::string windowLabel;
  std::string webviewLabel;
  std::shared_ptr<PageLink> page;
};

enum class CallerOrigin { Local, Remote };

// Who sent one command, as the permission gate sees it.
struct GateQuery {
  const std::string& cmd;
  CallerOrigin origin = CallerOrigin::Local;
  const std::string& url;  // the page's origin or address
  const std::string& windowLabel;
  const std::string& webviewLabel;
};

struct GateResult {
  bool allowed = false;
  std::vector<std::uint64_t> scopeIds;
};

// Threads: any (the data behind it is read-only or locked).
class CommandGate {
 public:
  virtual ~CommandGate() = default;
  [[nodiscard]] virtual GateResult check(const GateQuery& query) const = 0;
  // Whether commands without "plugin:" are checked too (the manifest declares them).
  [[nodiscard]] virtual bool checksAppCommands() const = 0;
};

// The host's own commands; answers false when it does not know the command.
using AppCommandHandler =
    std::function<bool(const CommandRequest& request, const Caller& caller, const Responder& respond)>;

// Threads: dispatch() on the loop thread.
class Dispatcher {
 public:
  // `localOrigins`: the origins the host serves itself ("tavrin://localhost").
  Dispatcher(std::string invokeKey, const PluginSet& plugins, const CommandGate& gate, AppCommandHandler app,
             std::vector<std::string> localOrigins, Logger& log);

  // Answers through `sink` (from any thread, once). A request with a wrong key
  // is dropped: nothing is answered, the log says so and false is returned.
  bool dispatch(CommandRequest request, const Caller& caller, const Responder::Sink& sink) const;

  [[nodiscard]] CallerOrigin originKind(const std::string& origin) const;

 private:
  std::string key_;
  const PluginSet& plugins_;
  const CommandGate& gate_;
  AppCommandHandler app_;
  std::vector<std::string> local_;
  Logger& log_;
};

// The host's one command, "greet".
bool greetCommand(const CommandRequest& request, const Caller& caller, const Responder& respond);

}  // namespace tavrin
