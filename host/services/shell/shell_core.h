// The "shell" service's programs: run to completion (execute) or streamed as
// ChildEvents (spawn), the table of spawned children, kill and stdin.
// Threading: every method from any thread but stop(). execute's `done` and spawn's
// sink run on threads of the child's own, never on the caller's, so a long program
// holds no worker thread of the host.
// Stopping (stop(), the destructor; on the owner's thread): every program still
// running ends at once, then every thread of every child (waiters, readers, input
// writers, the forwarders of spawned output) is joined; later execute and spawn
// calls fail. The sinks and `done`s must not wait for the caller of stop().
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "text/expected.h"
#include "shell/process_options.h"
#include "shell/program_scope.h"
#include "shell/running_child.h"

namespace tavrin::services::shell {

using Json = nlohmann::ordered_json;

// What a page channel did with one message.
enum class SendOutcome { Sent, Retry, Gone };
using EventSink = std::function<SendOutcome(const Json& event)>;

// The real program behind a scope entry's `cmd`.
using ProgramLocator = std::function<std::string(const std::string& cmd)>;

struct ShellCoreOptions {
  std::chrono::milliseconds drainGrace{200};
  std::chrono::milliseconds retryDelay{15};
  // Bytes of a spawned program's output that wait for the page, at most; while
  // that much waits its pipes are not read, so the program waits as on a terminal.
  std::size_t queueBytes = 512 * 1024;
};

// The launch that a page's {program, args, options} asks for.
Expected<process::LaunchSpec> planLaunch(const std::vector<ShellScopeEntry>& scope, const std::string& program,
                                         const Json& args, const ProcessOptions& options, const ProgramLocator& locate);

class ShellCore {
 public:
  explicit ShellCore(ShellCoreOptions options = {}) : options_(options) {}
  ~ShellCore() { stop(); }

  // `done` gets {code, signal, stdout, stderr} once the program ended and both outputs
  // are read, or the failure text.
  Expected<void> execute(const process::LaunchSpec& spec, const ProcessOptions& options,
                         std::function<void(Expected<Json>)> done);
  // The process id; the sink gets {event, payload} messages, "Terminated" last.
  Expected<pid_t> spawn(process::LaunchSpec spec, const ProcessOptions& options, EventSink sink);
  // Unknown ids do nothing.
  void kill(pid_t pid);
  Expected<void> writeStdin(pid_t pid, std::string_view bytes);
  // Every program still running ends at once.
  void killAll();
  // The exit event: killAll(), then every thread of the children is joined.
  void stop();

  bool isRunning(pid_t pid);

 private:
  // Shared with the children's threads, which may outlive this object.
  struct Table {
    std::mutex mutex;
    std::map<pid_t, std::shared_ptr<RunningChild>> spawned;  // the child table
    std::map<pid_t, std::weak_ptr<RunningChild>> executing;
  };

  ShellCoreOptions options_;
  // Made first, gone last: the threads use the table, the starter makes the children.
  process::ChildStarter starter_;
  process::ThreadGroup threads_;
  std::shared_ptr<Table> table_ = std::make_shared<Table>();
  std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace tavrin::services::shell
