// The platform of the loopback test front: our own loop, recording windows
// and scripted dialogs; the schemes are served by the HTTP front.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/platform.h"
#include "platform/queue_loop.h"
#include "testfront/recording_backends.h"

namespace tavrin {

// Scripts the host runs in the page, carried to the browser by an event
// stream. Held back while no page listens, so nothing is lost at start.
// Threads: any.
class PageEvents {
 public:
  struct Listener {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> scripts;
    bool closed = false;
  };
  void publish(std::string script);
  std::shared_ptr<Listener> listen();
  void forget(const std::shared_ptr<Listener>& listener);

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Listener>> listeners_;
  std::deque<std::string> held_;
};

class LoopbackPlatform final : public Platform {
 public:
  std::string start() override { return {}; }
  EventLoop& loop() override { return loop_; }
  DialogBackend& dialogs() override { return dialogs_; }
  WindowRegistry& windows() override { return registry_; }
  void registerScheme(const std::string& scheme, SchemeHandler handler) override;
  std::string createWindow(const WindowRequest& request) override;
  void onTerminate(std::function<void()> handler) override;

  // For the HTTP front (loop thread unless said otherwise).
  [[nodiscard]] const SchemeHandler* scheme(const std::string& name) const;
  [[nodiscard]] const WindowRequest* windowRequest(const std::string& label) const;
  [[nodiscard]] RecordingWindow* window(const std::string& label);
  void terminate();
  PageEvents& events() { return events_; }
  CallLog& calls() { return calls_; }
  ScriptedDialogs& scriptedDialogs() { return dialogs_; }

 private:
  class Registry final : public WindowRegistry {
   public:
    std::map<std::string, std::unique_ptr<RecordingWindow>> windows;
    Window* find(const std::string& label) override;
    WebView* findWebView(const std::string& label) override;
  };

  QueueLoop loop_;
  CallLog calls_;
  ScriptedDialogs dialogs_{calls_};
  Registry registry_;
  PageEvents events_;
  std::map<std::string, SchemeHandler> schemes_;
  std::map<std::string, WindowRequest> requests_;
  std::function<void()> terminate_;
};

}  // namespace tavrin
