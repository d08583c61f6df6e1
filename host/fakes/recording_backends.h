// The one fake of each platform seam, for the unit tests and the loopback test
// front alike: windows, dialogs and a launcher that record what was asked of
// them in a CallLog and answer from what the test set (the test front sets it
// through its control endpoint).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/json.h"
#include "platform/dialogs.h"
#include "platform/launcher.h"
#include "platform/window.h"

namespace tavrin {

// Threads: record() and calls() from any thread.
class CallLog {
 public:
  void record(Json call);
  [[nodiscard]] Json calls() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  Json calls_ = Json::array();
};

class RecordingWindow final : public Window, public WebView {
 public:
  using Evaluate = std::function<void(std::string script, std::function<void()> done)>;
  RecordingWindow(std::string label, bool resizable, CallLog& log, Evaluate evaluate, std::function<void()> closed);
  const std::string& label() const override { return label_; }
  void minimize() override;
  void setAlwaysOnTop(bool on) override;
  bool isFullscreen() const override;
  void setFullscreen(bool on) override;
  bool isResizable() const override { return resizable_; }
  bool isMaximized() const override;
  void maximize() override;
  void unmaximize() override;
  void startDragging() override;
  void close() override;
  std::string currentUrl() const override { return url; }
  void toggleDevtools() override;
  void evaluate(std::string script, std::function<void()> done) override { evaluate_(std::move(script), std::move(done)); }

  std::string url;

 private:
  void note(const std::string& op, Json value = nullptr) const;
  std::string label_;
  bool resizable_;
  CallLog& log_;
  Evaluate evaluate_;
  std::function<void()> closed_;
  bool fullscreen_ = false, maximized_ = false;
};

// The open recording windows, by label. Loop thread only.
class RecordingWindows final : public WindowRegistry {
 public:
  std::map<std::string, std::unique_ptr<RecordingWindow>> windows;
  Window* find(const std::string& label) override;
  WebView* findWebView(const std::string& label) override;
};

// Answers, in order, what the test queued: for file dialogs null (cancelled)
// or a list of paths, for confirm a boolean. An empty queue cancels.
class ScriptedDialogs final : public DialogBackend {
 public:
  explicit ScriptedDialogs(CallLog& log) : log_(log) {}
  void queue(Json answers);
  std::optional<std::vector<std::string>> chooseFiles(const FileDialogRequest& request) override;
  void message(const std::string& parentLabel, const std::string& title, const std::string& text) override;
  bool confirm(const std::string& parentLabel, const std::string& title, const std::string& text) override;

 private:
  Json next();
  CallLog& log_;
  std::mutex mutex_;
  std::deque<Json> answers_;
};

// Opens nothing: notes each request and answers that it was opened.
class RecordingLauncher final : public Launcher {
 public:
  explicit RecordingLauncher(CallLog& log) : log_(log) {}
  Expected<void> openDefault(const std::string& target) override;
  Expected<void> openWith(const std::string& program, const std::string& target) override;

 private:
  CallLog& log_;
};

}  // namespace tavrin
