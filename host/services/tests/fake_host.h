// A ServiceHost for service tests: a queue loop on a thread of its own, real
// workers, the built-in application context, and recording windows and dialogs.
#pragma once

#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "bridge/service.h"
#include "config/app_context.h"
#include "platform/queue_loop.h"

namespace tavrin::testing {

// Keeps fullscreen and maximized flags and records each state-changing call as a short string such
// as "above" or "windowed"; queries such as isFullscreen and isMaximized record nothing.
class FakeWindow final : public Window {
 public:
  // resizable is fixed at construction; no call changes it.
  FakeWindow(std::string label, bool resizable) : label_(std::move(label)), resizable_(resizable) {}
  const std::string& label() const override { return label_; }
  void minimize() override { note("minimize"); }
  void setAlwaysOnTop(bool on) override { note(on ? "above" : "not-above"); }
  bool isFullscreen() const override { return fullscreen_; }
  void setFullscreen(bool on) override {
    fullscreen_ = on;
    note(on ? "fullscreen" : "windowed");
  }
  bool isResizable() const override { return resizable_; }
  bool isMaximized() const override { return maximized_; }
  void maximize() override {
    maximized_ = true;
    note("maximize");
  }
  void unmaximize() override {
    maximized_ = false;
    note("unmaximize");
  }
  void startDragging() override { note("drag"); }
  void close() override { note("close"); }

  // Returns a copy taken under the lock, so a test can inspect it while other threads keep noting
  // operations.
  std::vector<std::string> ops() {
    std::lock_guard lock(mutex_);
    return ops_;
  }

 private:
  void note(std::string op) {
    std::lock_guard lock(mutex_);
    ops_.push_back(std::move(op));
  }
  std::string label_;
  bool resizable_;
  bool fullscreen_ = false;
  bool maximized_ = false;
  std::mutex mutex_;
  std::vector<std::string> ops_;
};

// Looks labels up in the public windows map that tests fill. An unknown label gives null, and no
// label ever has a web view.
class FakeWindows final : public WindowRegistry {
 public:
  std::map<std::string, std::unique_ptr<FakeWindow>> windows;
  Window* find(const std::string& label) override {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second.get();
  }
  WebView* findWebView(const std::string&) override { return nullptr; }
};

// Answers file dialogs from a queue (empty: cancelled) and records every request.
class FakeDialogs final : public DialogBackend {
 public:
  // A queued nullopt also answers as cancelled, while a queued empty vector is returned as it is.
  std::optional<std::vector<std::string>> chooseFiles(const FileDialogRequest& request) override {
    std::lock_guard lock(mutex_);
    requests.push_back(request);
    if (answers.empty()) return std::nullopt;
    auto next = answers.front();
    answers.pop_front();
    return next;
  }
  // Recorded as "parent|title|text"; confirm uses the same form after a "confirm:" prefix and
  // answers with confirmAnswer, which starts true.
  void message(const std::string& parent, const std::string& title, const std::string& text) override {
    std::lock_guard lock(mutex_);
    messages.push_back(parent + "|" + title + "|" + text);
  }
  bool confirm(const std::string& parent, const std::string& title, const std::string& text) override {
    std::lock_guard lock(mutex_);
    messages.push_back("confirm:" + parent + "|" + title + "|" + text);
    return confirmAnswer;
  }

  std::mutex mutex_;
  std::deque<std::optional<std::vector<std::string>>> answers;
  std::vector<FileDialogRequest> requests;
  std::vector<std::string> messages;
  bool confirmAnswer = true;
};

// The two public fakes are the objects that windows() and dialogs() hand out, so a test can add
// windows or queue answers before making a call.
class FakeHost final : public ServiceHost {
 public:
  FakeHost();
  ~FakeHost() override;
  EventLoop& loop() override { return loop_; }
  TaskPool& workers() override { return workers_; }
  WindowRegistry& windows() override { return windowRegistry; }
  DialogBackend& dialogs() override { return dialogBackend; }
  const AppContext& context() const override { return *context_; }

  // Hands the command to the service on the loop thread, as the bridge does, and
  // waits for the answer. Scope ids come from the grants that let it through.
  Answer call(Service& service, const std::string& cmd, Payload payload,
              std::map<std::string, std::string> headers = {}, std::shared_ptr<PageLink> page = nullptr);

  FakeWindows windowRegistry;
  FakeDialogs dialogBackend;

 private:
  // Members are built in this order and destroyed in reverse, so loop_ exists before loopThread_
  // and workers_ and outlives both.
  QueueLoop loop_;
  std::thread loopThread_;
  TaskPool workers_;
  std::unique_ptr<AppContext> context_;
};

}  // namespace tavrin::testing
