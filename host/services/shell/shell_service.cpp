// The "shell" service: scoped programs run to completion or streamed, kill,
// stdin, opening links, and the link-click page script.
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "bridge/args.h"
#include "bridge/page_scripts.h"
#include "common/answer.h"
#include "text/system_text.h"
#include "config/app_context.h"
#include "config/shell_scope.h"
#include "plugin_services.h"
#include "process/child_process.h"
#include "shell/open_target.h"
#include "shell/shell_core.h"

namespace tavrin {
namespace {

namespace sh = services::shell;

// The folder of the running executable, where the stand-in is installed.
std::filesystem::path executableFolder() {
  std::error_code ec;
  // An error such as a missing /proc leaves ec set and yields an empty path; appending a name to
  // that empty path gives a bare relative name.
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : self.parent_path();
}

constexpr const char* kStandInName = "tavrin-ps";

// Looks for tavrin-ps beside the executable, then one folder up, and returns the first that
// exists; for /opt/app/bin/host it tries /opt/app/bin/tavrin-ps, then /opt/app/tavrin-ps. When
// neither exists it still returns the first path, without checking again.
std::string defaultStandIn() {
  const auto folder = executableFolder();
  for (const auto& candidate : {folder / kStandInName, folder.parent_path() / kStandInName}) {
    std::error_code ec;
    if (std::filesystem::exists(candidate, ec)) return candidate.string();
  }
  return (folder / kStandInName).string();
}

// The position of the first argument that holds a NUL byte.
std::optional<std::size_t> argumentWithNul(const Json& args) {
  // A lone string is one argument, so a NUL in it is reported at position 0, the same position
  // planLaunch gives a single-text args value.
  if (args.is_string()) return holdsNul(args.get_ref<const std::string&>()) ? std::optional<std::size_t>(0) : std::nullopt;
  if (!args.is_array()) return std::nullopt;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Non-string elements are skipped here; planLaunch refuses them on its own with a message of
    // its own.
    if (args[i].is_string() && holdsNul(args[i].get_ref<const std::string&>())) return i;
  }
  return std::nullopt;
}

// Builds the shell entries of one allow list: an absent list gives none, and values that
// fromScopeValue does not accept are dropped without an error.
std::vector<sh::ShellScopeEntry> shellEntries(const std::optional<std::vector<ScopeValue>>& values) {
  std::vector<sh::ShellScopeEntry> out;
  if (!values) return out;
  for (const auto& v : *values) {
    if (auto entry = sh::ShellScopeEntry::fromScopeValue(v)) out.push_back(*entry);
  }
  return out;
}

// Handles the shell commands by name. handle moves each call onto the host's worker pool, where
// the handler checks its arguments, plans the launch against the caller's scope and hands it to
// core_, which holds the running programs. init must run first, since handle and the handlers
// reach the host through host_.
class ShellService final : public Service {
 public:
  // An empty standInPath is allowed; init then fills standIn_ from defaultStandIn.
  explicit ShellService(ShellServiceOptions options) : standIn_(std::move(options.standInPath)) {}

  std::string name() const override { return "shell"; }
  std::string pageScript() const override { return serviceScript(kExternalLinksJs); }

  Expected<void> init(ServiceHost& host, const Json&) override {
    host_ = &host;
    // Done once here, before any command can be dispatched to a handler.
    process::ignoreBrokenPipes();
    if (standIn_.empty()) standIn_ = defaultStandIn();
    return {};
  }

  bool handle(Invocation& call) override {
    static constexpr CommandEntry<Run> kCommands[] = {{"execute", &ShellService::execute},
                                                     {"spawn", &ShellService::spawn},
                                                     {"kill", &ShellService::kill},
                                                     {"stdin_write", &ShellService::stdinWrite},
                                                     {"open", &ShellService::open}};
    const auto* command = findCommand(kCommands, call.command);
    // false tells the caller this service does not know the command; true means the call now
    // belongs to a worker task that answers it.
    if (!command) return false;
    // call is moved into the task, so the caller's Invocation must not be used after this; the
    // handler then runs on a worker thread, not on the dispatching one.
    host_->workers().post([this, call = std::move(call), run = command->handler]() mutable { (this->*run)(call); });
    return true;
  }

  // Every program still running ends, and the threads that served them are joined.
  void onExit() override { core_.stop(); }

 private:
  using Run = void (ShellService::*)(Invocation&);

  // The matching grants' command scopes, then the service's global scope.
  std::vector<sh::ShellScopeEntry> scopeFor(const Invocation& call) const {
    const auto& authority = host_->context().authority;
    std::vector<sh::ShellScopeEntry> entries;
    // Grant ids that have no command scope add nothing; entries keep the order of call.scopeIds,
    // and the global entries come last.
    for (auto id : call.scopeIds) {
      if (const ScopeLists* lists = authority.commandScope(id)) {
        auto more = shellEntries(lists->allow);
        entries.insert(entries.end(), more.begin(), more.end());
      }
    }
    if (const ScopeLists* global = authority.globalScope("shell")) {
      auto more = shellEntries(global->allow);
      entries.insert(entries.end(), more.begin(), more.end());
    }
    return entries;
  }

  // "pwsh": the real one when it is on PATH, else our stand-in.
  std::string locate(const std::string& cmd) const {
    // Only the kExecPsProgram name is looked up; every other cmd is returned unchanged.
    if (cmd != kExecPsProgram) return cmd;
    if (auto real = process::findOnPath(cmd)) return *real;
    return standIn_;
  }

  void kill(Invocation& call) {
    auto pid = arg<std::int64_t>(call, "pid");
    if (!pid) return call.respond.reject(pid.error());
    // The int64 pid is narrowed to pid_t; the call resolves null whether or not that pid belonged
    // to a running program.
    core_.kill(static_cast<pid_t>(*pid));
    call.respond.resolve(nullptr);
  }

  // The launch spec together with the options, since execute and spawn pass both to core_.
  struct Planned {
    process::LaunchSpec spec;
    sh::ProcessOptions options;
  };
  // What execute and spawn share: the program, its arguments and options, held against the scope.
  Expected<Planned> plan(const Invocation& call) const {
    const std::string& c = call.command;
    auto program = arg<std::string>(call, "program");
    if (!program) return fail(program.error());
    if (holdsNul(*program)) return fail(argumentError(c, "program", nulRefusal("the program name")));
    auto args = optionalArg<Json>(call, "args");
    if (!args) return fail(args.error());
    // An absent args becomes JSON null, which planLaunch treats as no arguments.
    if (auto at = argumentWithNul(args->value_or(Json(nullptr)))) {
      return fail(argumentError(c, "args", nulRefusal("the argument at position " + std::to_string(*at))));
    }
    auto optionsArg = optionalArg<Json>(call, "options");
    if (!optionsArg) return fail(optionsArg.error());
    auto options = sh::ProcessOptions::fromJson(optionsArg->value_or(Json(nullptr)));
    if (!options) {
      // rfind with position 0 is a prefix test: any options error other than an unknown encoding
      // is reported at once as an argument error.
      if (options.error().rfind(sh::kUnknownEncoding, 0) != 0) return fail(argumentError(c, "options", options.error()));
      // The program is resolved before its encoding is looked at.
      if (auto entry = sh::findProgram(scopeFor(call), *program); !entry) return fail(entry.error());
      // So {"encoding":"nope"} on a program outside the scope gets the scope error, and on an
      // allowed program it gets "unknown encoding nope".
      return fail(options.error());
    }
    // What PowerShell (or the stand-in) runs must not depend on variables a page
    // sets: PATH, LD_PRELOAD, NODE_OPTIONS and npm's own would choose other code.
    // The project manager never sends an environment.
    if (options->envMode != sh::ProcessOptions::Env::Inherit) {
      // Only a program whose entry has kExecPsProgram as cmd is refused here; if findProgram
      // fails, planLaunch below reports the scope error itself. scopeFor is rebuilt on each call.
      if (auto entry = sh::findProgram(scopeFor(call), *program); entry && entry->cmd == kExecPsProgram) {
        return fail(argumentError(c, "options", "the program " + *program + " takes no env; it runs with the host's environment"));
      }
    }
    auto spec = sh::planLaunch(scopeFor(call), *program, args->value_or(Json(nullptr)), options.value(),
                               [this](const std::string& cmd) { return locate(cmd); });
    if (!spec) return fail(spec.error());
    return Planned{std::move(spec.value()), std::move(options.value())};
  }

  void execute(Invocation& call) {
    auto planned = plan(call);
    if (!planned) return call.respond.reject(planned.error());
    // The responder is copied into the callback because the output arrives later, after call has
    // gone out of scope.
    auto started = core_.execute(planned->spec, planned->options, [respond = call.respond](Expected<Json> output) {
      services::answerJson(respond, std::move(output));
    });
    // A run that cannot be started is answered here with its error.
    if (!started) call.respond.reject(started.error());
  }

  void spawn(Invocation& call) {
    auto planned = plan(call);
    if (!planned) return call.respond.reject(planned.error());
    auto channel = channelArg(call, "onEvent");
    if (!channel) return call.respond.reject(channel.error());
    // The sink is asked once per event: Retry leaves the event to be offered again, Gone stops
    // forwarding to this page, and only Free sends it.
    auto pid = core_.spawn(planned->spec, planned->options, [sender = *channel](const Json& event) {
      switch (sender.room()) {
        case PageRoom::Full: return sh::SendOutcome::Retry;  // the page is behind: the program waits
        case PageRoom::Closed: return sh::SendOutcome::Gone;
        case PageRoom::Free: break;
      }
      sender.send(event);
      return sh::SendOutcome::Sent;
    });
    if (!pid) return call.respond.reject(pid.error());
    // The answer is the pid, the key that kill and stdin_write take.
    call.respond.resolve(static_cast<std::int64_t>(*pid));
  }

  void stdinWrite(Invocation& call) {
    const Responder& respond = call.respond;
    auto pid = arg<std::int64_t>(call, "pid");
    if (!pid) return respond.reject(pid.error());
    auto buffer = arg<Json>(call, "buffer");
    if (!buffer) return respond.reject(buffer.error());
    std::string bytes;
    // A string is written as its bytes; an array gives one byte per element, so [104,105] writes
    // "hi".
    if (buffer->is_string()) {
      bytes = buffer->get<std::string>();
    } else if (buffer->is_array()) {
      for (const auto& b : *buffer) {
        // The range check comes before the narrowing to char, so 255 becomes the byte 0xFF while
        // 256 or -1 is refused.
        if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255) {
          return respond.reject(argumentError(call.command, "buffer", "every element must be a byte value 0-255"));
        }
        bytes.push_back(static_cast<char>(b.get<int>()));
      }
    } else {
      return respond.reject(argumentError(call.command, "buffer", typeMismatch(*buffer, "a string or a byte array")));
    }
    // The outcome of writeStdin is answered as it is: null on success, its error text otherwise.
    services::answerNull(respond, core_.writeStdin(static_cast<pid_t>(*pid), bytes));
  }

  void open(Invocation& call) {
    const Responder& respond = call.respond;
    auto path = arg<std::string>(call, "path");
    if (!path) return respond.reject(path.error());
    if (holdsNul(*path)) return respond.reject(argumentError(call.command, "path", nulRefusal("the target")));
    auto with = optionalArg<std::string>(call, "with");
    if (!with) return respond.reject(with.error());
    // The target must match the open pattern before with is looked at, so a bad target is refused
    // even when with names a known program.
    if (auto ok = sh::checkShellOpenTarget(*path); !ok) return respond.reject(ok.error());
    // with is an Expected holding an optional: an absent with opens the target through
    // openDefault.
    if (*with) {
      if (auto known = sh::checkOpenWith(**with); !known) return respond.reject(known.error());
      return services::answerNull(respond, host_->launcher().openWith(**with, *path));
    }
    services::answerNull(respond, host_->launcher().openDefault(*path));
  }

  // Set by init; null until then.
  ServiceHost* host_ = nullptr;
  std::string standIn_;
  // Owns the programs this service starts; onExit stops it.
  sh::ShellCore core_;
};

}  // namespace

// The only way to make the service, as the class sits in an anonymous namespace.
std::unique_ptr<Service> makeShellService(ShellServiceOptions options) {
  return std::make_unique<ShellService>(std::move(options));
}

}  // namespace tavrin
