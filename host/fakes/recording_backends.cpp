/*
 * Test doubles for the platform interfaces, each writing what it was asked as a JSON object into a
 * shared CallLog that guards its array with a mutex. RecordingWindow keeps its own fullscreen and
 * maximized flags and hands close to a callback; RecordingWindows finds windows by label.
 * ScriptedDialogs answers from a queue the test fills, and RecordingLauncher always reports
 * success.
 */
#include "fakes/recording_backends.h"

namespace tavrin {

void CallLog::record(Json call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

// Returns a copy made under the lock, so the caller can read it while other threads keep
// recording.
Json CallLog::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void CallLog::clear() {
  std::lock_guard lock(mutex_);
  calls_ = Json::array();
}

RecordingWindow::RecordingWindow(std::string label, bool resizable, CallLog& log, Evaluate evaluate,
                                 std::function<void()> closed)
    : label_(std::move(label)), resizable_(resizable), log_(log), evaluate_(std::move(evaluate)),
      closed_(std::move(closed)) {}

void RecordingWindow::note(const std::string& op, Json value) const {
  Json call{{"backend", "window"}, {"label", label_}, {"op", op}};
  // A null value is left out: minimize() on window "main" logs
  // {"backend":"window","label":"main","op":"minimize"}, while setAlwaysOnTop(true) also adds
  // "value": true.
  if (!value.is_null()) call["value"] = std::move(value);
  log_.record(std::move(call));
}

void RecordingWindow::minimize() { note("minimize"); }
void RecordingWindow::setAlwaysOnTop(bool on) { note("setAlwaysOnTop", on); }
bool RecordingWindow::isFullscreen() const {
  note("isFullscreen");
  return fullscreen_;
}
void RecordingWindow::setFullscreen(bool on) {
  fullscreen_ = on;
  note("setFullscreen", on);
}
bool RecordingWindow::isMaximized() const {
  note("isMaximized");
  return maximized_;
}
void RecordingWindow::maximize() {
  maximized_ = true;
  note("maximize");
}
void RecordingWindow::unmaximize() {
  maximized_ = false;
  note("unmaximize");
}
void RecordingWindow::startDragging() { note("startDragging"); }
void RecordingWindow::toggleDevtools() { note("toggleDevtools"); }
void RecordingWindow::close() {
  note("close");
  // The close is logged before the callback runs; in FakeServiceHost that callback only posts the
  // removal, so this object still exists while close() returns.
  closed_();
}

Window* RecordingWindows::find(const std::string& label) {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.get();
}

// Same map as find: a RecordingWindow is both the Window and the WebView for its label.
WebView* RecordingWindows::findWebView(const std::string& label) {
  auto it = windows.find(label);
  return it == windows.end() ? nullptr : it->second.get();
}

void ScriptedDialogs::queue(Json answers) {
  std::lock_guard lock(mutex_);
  // Each element becomes one answer, queued after those already waiting.
  for (auto& a : answers) answers_.push_back(a);
}

Json ScriptedDialogs::next() {
  std::lock_guard lock(mutex_);
  // An empty queue answers null, which cancels a file dialog and makes confirm return false.
  if (answers_.empty()) return nullptr;
  Json a = answers_.front();
  answers_.pop_front();
  return a;
}

std::optional<std::vector<std::string>> ScriptedDialogs::chooseFiles(const FileDialogRequest& r) {
  Json filters = Json::array();
  for (const auto& f : r.filters) filters.push_back({{"name", f.name}, {"patterns", f.patterns}});
  log_.record({{"backend", "dialog"},
               {"op", r.kind == FileDialogRequest::Kind::Save ? "save" : "open"},
               {"parent", r.parentLabel},
               {"title", r.title},
               {"filters", filters},
               {"directory", r.directory},
               {"multiple", r.multiple},
               {"startFolder", r.startFolder},
               {"fileName", r.fileName},
               {"canCreateDirectories", r.canCreateDirectories}});
  Json a = next();
  // A queued array of paths counts as chosen; non-string entries are dropped, so [] gives an empty
  // list, not a cancel.
  if (!a.is_array()) return std::nullopt;
  std::vector<std::string> paths;
  for (auto& p : a)
    if (p.is_string()) paths.push_back(p.get<std::string>());
  return paths;
}

void ScriptedDialogs::message(const std::string& parentLabel, const std::string& title, const std::string& text) {
  // Logs the message, then consumes one queued answer so later answers stay matched to later
  // dialogs.
  log_.record({{"backend", "dialog"}, {"op", "message"}, {"parent", parentLabel}, {"title", title}, {"text", text}});
  (void)next();
}

bool ScriptedDialogs::confirm(const std::string& parentLabel, const std::string& title, const std::string& text) {
  log_.record({{"backend", "dialog"}, {"op", "confirm"}, {"parent", parentLabel}, {"title", title}, {"text", text}});
  Json a = next();
  // Only a queued true confirms; false, null or any other value declines.
  return a.is_boolean() && a.get<bool>();
}

Expected<void> RecordingLauncher::openDefault(const std::string& target) {
  log_.record({{"backend", "launcher"}, {"op", "openDefault"}, {"target", target}});
  return {};
}

Expected<void> RecordingLauncher::openWith(const std::string& program, const std::string& target) {
  log_.record({{"backend", "launcher"}, {"op", "openWith"}, {"program", program}, {"target", target}});
  return {};
}

}  // namespace tavrin
