// File choosers and message boxes on GTK (used by gtk_platform.cpp only).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "platform/dialogs.h"
#include "platform/event_loop.h"

namespace tavrin {

// Each dialog runs a nested loop on the loop thread while the worker that asked
// waits. Once the loop has ended a dialog answers as cancelled without showing.
class GtkDialogBackend : public DialogBackend {
 public:
  // Loop thread: every open dialog ends as cancelled, so the loop can end (the
  // window it belongs to is closing).
  virtual void cancelAll() = 0;
};

// `parentOf` finds the GTK window of a label (nullptr: no parent), on the loop thread.
std::unique_ptr<GtkDialogBackend> makeGtkDialogs(EventLoop& loop,
                                                 std::function<GtkWindow*(const std::string&)> parentOf);

}  // namespace tavrin
