// File choosers and message boxes on GTK (used by gtk_platform.cpp only).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "platform/dialogs.h"
#include "platform/event_loop.h"

namespace tavrin {

// `parentOf` finds the GTK window of a label (nullptr: no parent), on the loop thread.
std::unique_ptr<DialogBackend> makeGtkDialogs(EventLoop& loop, std::function<GtkWindow*(const std::string&)> parentOf);

}  // namespace tavrin
