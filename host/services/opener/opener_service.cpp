// The "opener" service: open_url within the opener scope, and its link script.
#include <memory>

#include "bridge/args.h"
#include "bridge/page_scripts.h"
#include "common/answer.h"
#include "text/system_text.h"
#include "common/scope_values.h"
#include "config/app_context.h"
#include "fs/glob.h"
#include "plugin_services.h"
#include "shell/open_target.h"

namespace tavrin {
namespace {

namespace sh = services::shell;

// Serves one command, open_url. The url is checked against the opener scope, then opened by the
// default handler or by a named program from a fixed list.
class OpenerService final : public Service {
 public:
  std::string name() const override { return "opener"; }
  std::string pageScript() const override { return serviceScript(kOpenerClicksJs); }

  Expected<void> init(ServiceHost& host, const Json&) override {
    host_ = &host;
    // Without a global opener scope both lists stay empty, and allowed() refuses every url.
    if (const ScopeLists* global = host.context().authority.globalScope("opener")) {
      allow_ = services::scopeTexts(global->allow, "url");
      deny_ = services::scopeTexts(global->deny, "url");
    }
    return {};
  }

  bool handle(Invocation& call) override {
    static constexpr CommandEntry<Run> kCommands[] = {{"open_url", &OpenerService::openUrl}};
    const auto* command = findCommand(kCommands, call.command);
    if (!command) return false;
    // The invocation moves into a worker task and the reply is sent from there. The task holds
    // `this`, so the service must outlive any queued work.
    host_->workers().post([this, call = std::move(call), run = command->handler]() mutable { (this->*run)(call); });
    return true;
  }

 private:
  using Run = void (OpenerService::*)(Invocation&);

  bool allowed(const std::string& url) const {
    for (const auto& p : deny_) {
      if (services::files::textGlobMatch(p, url)) return false;
    }
    for (const auto& p : allow_) {
      if (services::files::textGlobMatch(p, url)) return true;
    }
    return false;
  }

  void openUrl(Invocation& call) {
    const Responder& respond = call.respond;
    auto url = arg<std::string>(call, "url");
    if (!url) return respond.reject(url.error());
    if (holdsNul(*url)) return respond.reject(argumentError(call.command, "url", nulRefusal("the url")));
    auto with = optionalArg<std::string>(call, "with");
    if (!with) return respond.reject(with.error());
    if (!allowed(*url)) return respond.reject("Not allowed to open url " + *url);
    // `*with` is the optional program name; when it is set, it must pass checkOpenWith's list of
    // known names before anything is launched.
    if (*with) {
      if (auto known = sh::checkOpenWith(**with); !known) return respond.reject(known.error());
      return services::answerNull(respond, host_->launcher().openWith(**with, *url));
    }
    services::answerNull(respond, host_->launcher().openDefault(*url));
  }

  ServiceHost* host_ = nullptr;
  std::vector<std::string> allow_;
  std::vector<std::string> deny_;
};

}  // namespace

std::unique_ptr<Service> makeOpenerService() { return std::make_unique<OpenerService>(); }

}  // namespace tavrin
