// The "app" service: the application's version from the package summary.
#include "config/app_context.h"
#include "plugin_services.h"

namespace tavrin {
namespace {

// Answers the "version" command with the version text read at init.
class AppService final : public Service {
 public:
  std::string name() const override { return "app"; }
  Expected<void> init(ServiceHost& host, const Json&) override {
    // The version text is taken once at init, so every later call answers the same text.
    version_ = host.context().packageSummary.version.toString();
    return {};
  }
  bool handle(Invocation& call) override {
    static constexpr CommandEntry<Run> kCommands[] = {{"version", &AppService::version}};
    const auto* command = findCommand(kCommands, call.command);
    // False tells the caller that this service has no such command.
    if (!command) return false;
    (this->*command->handler)(call);
    return true;
  }

 private:
  using Run = void (AppService::*)(Invocation&);
  void version(Invocation& call) { call.respond.resolve(version_); }

  std::string version_;
};

}  // namespace

std::unique_ptr<Service> makeAppService() { return std::make_unique<AppService>(); }

}  // namespace tavrin
