/*
 * Runs services as the host would, for tests. The constructor builds the application context from
 * the embedded assets and starts the loop on a thread of its own. call() posts one command to a
 * service on that loop and waits for its Responder to fill a promise. The destructor stops the
 * loop before the workers.
 */
#include "fakes/fake_service_host.h"

#include <future>

#include "assets/asset_table.h"
#include "bridge/command.h"

namespace tavrin {

FakeServiceHost::FakeServiceHost()
    : context_(std::make_unique<AppContext>(buildAppContext(embeddedAssets()).value())) {
  std::promise<void> started;
  loopThread_ = std::thread([this, &started] {
    loop_.post([&started] { started.set_value(); });
    loop_.run();
  });
  // Blocks until the loop has run its first task, so the loop is running when the constructor
  // returns and the by-reference `started` outlives its use.
  started.get_future().wait();
}

FakeServiceHost::~FakeServiceHost() {
  loop_.post([this] { loop_.quit(0); });
  loopThread_.join();
  // The loop's thread is gone: this one drops what reaches the loop late while the workers end.
  waitDropping(loop_, [this](std::chrono::milliseconds slice) { return workers_.stop(slice); });
}

void FakeServiceHost::openWindow(const std::string& label, bool resizable) {
  runOnLoop(loop_, [&] {
    // Scripts count as done at once: the evaluate function only reports completion.
    windows_.windows[label] = std::make_unique<RecordingWindow>(
        label, resizable, calls_, [](std::string, std::function<void()> done) { done(); },
        // Like a real close: the window goes after the call returns.
        [this, label] { loop_.post([this, label] { windows_.windows.erase(label); }); });
  });
}

Answer FakeServiceHost::call(Service& service, const std::string& cmd, Payload payload,
                             std::map<std::string, std::string> headers, std::shared_ptr<PageLink> page) {
  // Shared with the Responder, so an answer arriving after the 10 s wait has given up still has a
  // live promise to set.
  auto answer = std::make_shared<std::promise<Answer>>();
  auto future = answer->get_future();
  std::vector<std::uint64_t> scopeIds;
  CommandCaller caller{OriginKind::Local, "tavrin://localhost/", "main", "main"};
  for (const CommandGrant* grant : context_->authority.matchingGrants(cmd, caller)) {
    if (grant->scopeId) scopeIds.push_back(*grant->scopeId);
  }
  Invocation call{cmd,
                  splitCommand(cmd).command,
                  std::move(payload),
                  std::move(headers),
                  "main",
                  "main",
                  "tavrin://localhost",
                  std::move(scopeIds),
                  std::move(page),
                  Responder(cmd, [answer](Answer a) { answer->set_value(std::move(a)); })};
  loop_.post([&service, call]() mutable {
    if (!service.handle(call)) call.respond.reject("Command " + call.command + " not found");
  });
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    return Answer::error(Json("no answer within 10 s"));
  }
  return future.get();
}

}  // namespace tavrin
