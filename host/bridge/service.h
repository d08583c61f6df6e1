// What a host service is, and what the host offers it.
#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command.h"
#include "bridge/json.h"
#include "bridge/page_link.h"
#include "bridge/responder.h"
#include "bridge/task_pool.h"
#include "platform/dialogs.h"
#include "platform/event_loop.h"
#include "platform/launcher.h"
#include "platform/window.h"
#include "text/expected.h"

namespace tavrin {

struct AppContext;

// One command that passed the key check and the permission gate.
struct Invocation {
  std::string cmd;      // "plugin:fs|read_file"
  std::string command;  // "read_file"
  Payload payload;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string windowLabel;
  std::string webviewLabel;
  std::string origin;
  // Scope ids of the grants that let the command through (see ResolvedAuthority).
  std::vector<std::uint64_t> scopeIds;
  // The calling page: where channel messages go.
  std::shared_ptr<PageLink> page;
  Responder respond;
};

// Threads: loop() and workers() from any thread; windows(), dialogs() and
// launcher() as their headers say; context() is read-only and safe everywhere.
class ServiceHost {
 public:
  virtual ~ServiceHost() = default;
  virtual EventLoop& loop() = 0;
  // Where asynchronous command work runs (the RuntimeWorkerThreads).
  virtual TaskPool& workers() = 0;
  virtual WindowRegistry& windows() = 0;
  virtual DialogBackend& dialogs() = 0;
  virtual Launcher& launcher() = 0;
  [[nodiscard]] virtual const AppContext& context() const = 0;
};

// A service's commands, each named once: the name and what runs it. Every
// service keeps them in one table at the top of its handle() (a function
// body, where the class is complete) and looks the command up there:
//   static constexpr CommandEntry<Run> kCommands[] = {{"open", &DialogService::chooseFiles}, …};
//   const auto* command = findCommand(kCommands, call.command);
template <class Handler>
struct CommandEntry {
  std::string_view name;
  Handler handler;
};

// The entry of `name` in `table`, or null.
template <class Table>
auto findCommand(const Table& table, std::string_view name) -> decltype(&*std::begin(table)) {
  for (const auto& entry : table)
    if (entry.name == name) return &entry;
  return nullptr;
}

class Service {
 public:
  virtual ~Service() = default;
  // The text between "plugin:" and "|".
  [[nodiscard]] virtual std::string name() const = 0;
  // Run in every page before its own code; "" for none.
  [[nodiscard]] virtual std::string pageScript() const { return {}; }
  // Once, on the loop thread, before the window opens; `settings` is the
  // service's entry of the plug-in settings (null when it has none). A
  // failure stops start-up.
  [[nodiscard]] virtual Expected<void> init(ServiceHost& host, const Json& settings) = 0;
  // On the loop thread, for each command of this service that passed the gate.
  // Answer through call.respond, at once or later from any thread. Answers
  // false when the command is not one of this service's (the bridge then
  // answers "Command <name> not found" and the responder is left unused).
  virtual bool handle(Invocation& call) = 0;
  // Once, on the loop thread, after the loop ended and before the process exits.
  virtual void onExit() {}
};

}  // namespace tavrin
