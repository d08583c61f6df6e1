/*
 * Opens addresses with GIO's default handler for their scheme and named programs through a
 * detached child, turning failures into Expected errors.
 */
#include "platform/gio_launcher.h"

#include <gio/gio.h>

#include "process/detached_program.h"

namespace tavrin {

namespace {

class GioLauncher final : public Launcher {
 public:
  Expected<void> openDefault(const std::string& target) override {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(target.c_str(), nullptr, &error)) {
      // GIO may fail without setting an error, so a fixed text stands in; the message is copied
      // before the error is freed.
      std::string text = error ? error->message : "the address could not be opened";
      if (error) g_error_free(error);
      return fail(text);
    }
    return {};
  }

  Expected<void> openWith(const std::string& program, const std::string& target) override {
    return process::startDetached(starter_, program, target);
  }

 private:
  process::ChildStarter starter_;  // joined with the launcher
};

}  // namespace

std::unique_ptr<Launcher> makeGioLauncher() { return std::make_unique<GioLauncher>(); }

}  // namespace tavrin
