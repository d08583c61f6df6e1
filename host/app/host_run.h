// Start-up from the built context to the end of the event loop, over any
// platform (GTK for the product, the loopback front for browser tests).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/app_builder.h"
#include "bridge/names.h"
#include "config/app_context.h"
#include "log/logger.h"
#include "platform/platform.h"

namespace tavrin {

inline constexpr int kFatalExit = 101;

struct RunConfig {
  std::string appOrigin = kAppOrigin;
  std::string ipcEndpoint = kIpcEndpoint;
  // Test builds only: scripts after the services' ones, commands tried
  // before the host's own, and a note when a page has loaded.
  std::vector<std::string> extraInitScripts;
  AppCommandHandler extraAppCommands;
  std::function<void(const std::string& label)> onPageLoaded;
  // Test builds only: what the window was created with.
  std::function<void(const WindowRequest&)> onWindowCreated;
  // Test builds only: answers a request on the application's scheme (from a
  // worker thread) before the embedded files; nothing leaves it to them.
  std::function<std::optional<SchemeResponse>(const std::string& uri)> pageFiles;
};

// Writes `text` to `log`; answers kFatalExit.
int fatalStop(Logger& log, const std::string& text);

// Stages 5 to 8: starts the platform, joins the core services, initialises
// every service, registers the schemes, opens the window "main" once the
// loop runs, runs the loop, hands every service the exit event. Answers the
// exit code: the loop's, or kFatalExit after a fatal stop (said in `log`).
int runHost(Platform& platform, AppBuilder& builder, AppContext& context, const RunConfig& config, Logger& log);

}  // namespace tavrin
