// Stand-ins for the bridge tests: a service that records, a page that keeps
// the scripts it was asked to run, a gate that answers from a table. The
// ServiceHost is the one of host/fakes.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bridge/dispatcher.h"
#include "bridge/service.h"

namespace tavrin {

class RecordingService final : public Service {
 public:
  explicit RecordingService(std::string name, std::vector<std::string>* log = nullptr)
      : name_(std::move(name)), log_(log) {}
  std::string name() const override { return name_; }
  std::string pageScript() const override { return script; }
  Expected<void> init(ServiceHost&, const Json& s) override {
    if (log_) log_->push_back("init " + name_);
    settings = s;
    if (!initError.empty()) return fail(initError);
    return {};
  }
  bool handle(Invocation& call) override {
    if (log_) log_->push_back("handle " + call.command);
    if (call.command == "unknown") return false;
    last = call;
    call.respond.resolve(Json{{"service", name_}, {"command", call.command}});
    return true;
  }
  void onExit() override {
    if (log_) log_->push_back("exit " + name_);
  }

  std::string script;
  std::string initError;
  Json settings;
  std::optional<Invocation> last;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// Keeps every script the host asked the page to run.
struct RecordingPage {
  std::shared_ptr<std::vector<std::string>> scripts = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<PageLink> link = std::make_shared<PageLink>([s = scripts, m = mutex](std::string js) {
    std::lock_guard lock(*m);
    s->push_back(std::move(js));
  });
  std::vector<std::string> taken() const {
    std::lock_guard lock(*mutex);
    return *scripts;
  }
};

class TableGate final : public CommandGate {
 public:
  std::map<std::string, std::vector<std::uint64_t>> allowed;  // cmd -> scope ids
  std::string window = "main";
  bool appChecked = false;
  mutable std::vector<std::string> asked;

  GateResult check(const GateQuery& q) const override {
    asked.push_back(q.cmd);
    auto it = allowed.find(q.cmd);
    if (it == allowed.end() || q.windowLabel != window || q.origin != CallerOrigin::Local) return {};
    return {true, it->second};
  }
  bool checksAppCommands() const override { return appChecked; }
};

}  // namespace tavrin
