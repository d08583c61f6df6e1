// The one ServiceHost for tests: a queue loop on a thread of its own, real
// workers, the built-in application context, and the recording windows,
// scripted dialogs and recording launcher, which note every call in calls().
#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "bridge/service.h"
#include "config/app_context.h"
#include "fakes/recording_backends.h"
#include "platform/queue_loop.h"

namespace tavrin {

// Threads: the test's thread for everything here; the services run on the
// loop and the workers as in the host.
class FakeServiceHost final : public ServiceHost {
 public:
  FakeServiceHost();
  ~FakeServiceHost() override;
  EventLoop& loop() override { return loop_; }
  TaskPool& workers() override { return workers_; }
  WindowRegistry& windows() override { return windows_; }
  DialogBackend& dialogs() override { return dialogs_; }
  Launcher& launcher() override { return launcher_; }
  const AppContext& context() const override { return *context_; }

  // A window for the services to find; like a real one it is gone once closed.
  void openWindow(const std::string& label, bool resizable);
  // Hands the command to the service on the loop thread, as the bridge does, and
  // waits for the answer. Scope ids come from the grants that let it through.
  Answer call(Service& service, const std::string& cmd, Payload payload,
              std::map<std::string, std::string> headers = {}, std::shared_ptr<PageLink> page = nullptr);

  // What the windows, dialogs and launcher were asked, in order.
  CallLog& calls() { return calls_; }
  ScriptedDialogs& scriptedDialogs() { return dialogs_; }

 private:
  // What the loop and the workers use is made first and goes last.
  std::unique_ptr<AppContext> context_;
  CallLog calls_;
  ScriptedDialogs dialogs_{calls_};
  RecordingLauncher launcher_{calls_};
  RecordingWindows windows_;
  QueueLoop loop_;
  std::thread loopThread_;
  TaskPool workers_;
};

}  // namespace tavrin
