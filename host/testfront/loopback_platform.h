// The platform of the loopback test front: our own loop, recording windows,
// scripted dialogs and a recording launcher; the schemes are served by the
// HTTP front.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "log/logger.h"
#include "platform/platform.h"
#include "platform/queue_loop.h"
#include "fakes/recording_backends.h"

namespace tavrin {

// Scripts the host runs in the page, carried to the browser by an event
// stream. Kept while no page listens, so nothing is lost at start; the newest
// stream takes them. At most kKeptBytes are kept: the host hands on the next
// script only once the last went out, so more means something does not wait,
// and what comes past the bound is refused with an error on standard error.
// Threads: any.
class PageEvents {
 public:
  static constexpr std::size_t kKeptBytes = 16 << 20;
  explicit PageEvents(Logger& log) : log_(log) {}
  struct Script {
    std::string text;
    std::function<void()> done;  // once it went out to the page (or was refused)
  };
  void publish(std::string script, std::function<void()> done);
  // A page's event stream starts; the streams before it stop taking.
  std::uint64_t listen();
  // The next script for `stream`, waiting up to `wait`: nothing on time-out or
  // once a newer stream took over (`superseded`).
  std::optional<Script> next(std::uint64_t stream, std::chrono::milliseconds wait, bool& superseded);
  // A script that next() handed out did not reach the page: first in line again.
  void giveBack(Script script);
  // The host is ending: every stream, and every later one, is superseded at once.
  void close();
  [[nodiscard]] std::size_t keptBytes() const;

 private:
  Logger& log_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Script> kept_;
  std::size_t keptBytes_ = 0;
  std::uint64_t stream_ = 0;
  bool closed_ = false;
};

// `log` takes the front's own diagnostics (the host's go to runHost's).
class LoopbackPlatform final : public Platform {
 public:
  explicit LoopbackPlatform(Logger& log) : events_(log) {}
  Expected<void> start() override { return {}; }
  EventLoop& loop() override { return loop_; }
  DialogBackend& dialogs() override { return dialogs_; }
  WindowRegistry& windows() override { return registry_; }
  Launcher& launcher() override { return launcher_; }
  void registerScheme(const std::string& scheme, SchemeHandler handler) override;
  Expected<void> createWindow(const WindowRequest& request) override;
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
  QueueLoop loop_;
  CallLog calls_;
  ScriptedDialogs dialogs_{calls_};
  RecordingLauncher launcher_{calls_};
  RecordingWindows registry_;
  PageEvents events_;
  std::map<std::string, SchemeHandler> schemes_;
  std::map<std::string, WindowRequest> requests_;
  std::function<void()> terminate_;
};

}  // namespace tavrin
