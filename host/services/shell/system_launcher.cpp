#include "shell/system_launcher.h"

#include <gio/gio.h>
#include <sys/wait.h>

#include <thread>

#include "shell/child_process.h"

namespace tavrin::services::shell {
namespace {

class SystemLauncher : public Launcher {
 public:
  Expected<void> openDefault(const std::string& target) override {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(target.c_str(), nullptr, &error)) {
      std::string text = error ? error->message : "the address could not be opened";
      if (error) g_error_free(error);
      return fail(text);
    }
    return {};
  }

  Expected<void> openWith(const std::string& program, const std::string& target) override {
    LaunchSpec spec;
    spec.program = program;
    spec.args = {target};
    spec.captureOutput = false;
    spec.endsWithHost = false;  // a browser the user opened stays open after the tool ends
    auto child = launchChild(spec);
    if (!child) return fail(child.error());
    // Reap it when it ends so no zombie stays behind.
    std::thread([pid = child.value().pid] {
      int status = 0;
      ::waitpid(pid, &status, 0);
    }).detach();
    return {};
  }
};

}  // namespace

std::unique_ptr<Launcher> makeSystemLauncher() { return std::make_unique<SystemLauncher>(); }

}  // namespace tavrin::services::shell
