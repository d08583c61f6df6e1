/*
 * Routes one parsed command to its handler. The invoke key is compared in constant time, and the
 * caller's origin is classed as local or remote. The permission gate is then asked, and the
 * request goes to the host's own handler or to the plugin service named in the command. Each path
 * after the key check either answers through the Responder or hands it to a service.
 */
#include "bridge/dispatcher.h"

#include <algorithm>

#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/text.h"
#include "bridge/z85.h"

namespace tavrin {

Dispatcher::Dispatcher(std::string invokeKey, const PluginSet& plugins, const CommandGate& gate, AppCommandHandler app,
                       std::vector<std::string> localOrigins, Logger& log)
    : key_(std::move(invokeKey)), plugins_(plugins), gate_(gate), app_(std::move(app)), log_(log) {
  // Local origins are normalized with originOf so they compare against callers' origins normalized
  // the same way in originKind.
  for (auto& o : localOrigins) local_.push_back(originOf(o));
}

CallerOrigin Dispatcher::originKind(const std::string& origin) const {
  const std::string o = originOf(origin);
  // An origin that normalizes to empty is classed as remote.
  if (!o.empty() && std::find(local_.begin(), local_.end(), o) != local_.end()) return CallerOrigin::Local;
  return CallerOrigin::Remote;
}

bool Dispatcher::dispatch(CommandRequest request, const Caller& caller, const Responder::Sink& sink) const {
  if (!constantTimeEquals(request.invokeKey, key_)) {
    log_.write("dropped a command with a wrong invoke key");
    return false;
  }
  Responder respond(request.cmd, sink);
  const CallerOrigin origin = originKind(request.origin);
  const CommandName name = splitCommand(request.cmd);

  GateResult granted;
  // The channel fetch command bypasses the gate, so a page can collect large messages it was sent;
  // app commands are gated only when the gate says it checks them.
  const bool isFetch = request.cmd == kChannelFetchCommand;
  if (!isFetch && (name.isPlugin || gate_.checksAppCommands())) {
    granted = gate_.check(GateQuery{request.cmd, origin, request.origin, caller.windowLabel, caller.webviewLabel});
    if (!granted.allowed) {
      respond.reject("Command " + request.cmd + " not allowed by ACL");
      return true;
    }
  }

  if (!name.isPlugin) {
    if (!app_ || !app_(request, caller, respond)) respond.reject("Command " + request.cmd + " not found");
    return true;
  }

  Service* service = plugins_.find(name.service);
  if (!service) {
    respond.reject("Command " + name.command + " not found");
    return true;
  }
  Invocation call{request.cmd,       name.command,        std::move(request.payload),
                  std::move(request.headers), caller.windowLabel, caller.webviewLabel,
                  request.origin,    std::move(granted.scopeIds), caller.page,
                  respond};
  // A service that neither knows the command nor has answered gets a not-found rejection; one that
  // already answered gets no second answer.
  if (!service->handle(call) && !respond.answered()) respond.reject("Command " + name.command + " not found");
  return true;
}

bool greetCommand(const CommandRequest& request, const Caller&, const Responder& respond) {
  if (request.cmd != "greet") return false;
  // greet builds an Invocation only to reuse arg<>, so labels, origin, scopes and page stay empty.
  Invocation call{request.cmd, request.cmd, request.payload, {}, {}, {}, {}, {}, nullptr, respond};
  auto who = arg<std::string>(call, "name");
  if (!who) {
    respond.reject(who.error());
    return true;
  }
  respond.resolve("Hello, " + *who + "! You've been greeted from the tavrindesk host.");
  return true;
}

}  // namespace tavrin
