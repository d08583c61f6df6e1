// Native dialogs, as the core sees them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrin {

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // "*.png"
};

struct FileDialogRequest {
  enum class Kind { Open, Save };
  Kind kind = Kind::Open;
  std::string parentLabel = "main";  // the window it is modal to
  std::string title;                 // empty: the toolkit's own
  std::vector<FileFilter> filters;   // empty: the toolkit shows every file
  bool directory = false;            // open only
  bool multiple = false;             // open only
  std::string startFolder;           // empty: the toolkit's default
  std::string fileName;              // save only: the proposed name
  bool canCreateDirectories = true;
};

// Threads: every method blocks until the user answers, so call it from a
// worker thread, never the loop thread (the backend shows the dialog there).
class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  // The chosen paths, or nothing when the user cancelled. A save dialog
  // answers one path and asks before overwriting an existing file.
  virtual std::optional<std::vector<std::string>> chooseFiles(const FileDialogRequest& request) = 0;
  // A message box with an OK button.
  virtual void message(const std::string& parentLabel, const std::string& title, const std::string& text) = 0;
  // A question with OK and Cancel; true for OK.
  virtual bool confirm(const std::string& parentLabel, const std::string& title, const std::string& text) = 0;
};

}  // namespace tavrin
