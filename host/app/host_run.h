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

// Starts the platform, joins the core services, initialises every service,
// registers the schemes, opens the window "main" once the loop runs, runs the
// loop, then ends what it started. Answers the exit code: the loop's, or
// kFatalExit after a fatal stop (said in `log`).
//
// Threads: the caller's thread becomes the loop thread. Beside it run the
// workers (TaskPool), each service's own threads (a spawned program's readers,
// waiter, input writer and forwarder; a database connection's worker), the
// child starters, and the toolkit's own.
//
// The end, once the loop has stopped (the last window closed, SIGTERM, SIGINT),
// all on the loop thread, in this order:
//   1. the page links close: a stream that still sends is told the page is gone;
//   2. every service gets the exit event, in list order: the shell service ends
//      every program still running and joins the threads that served them, the
//      SQL service closes its pools (their connection threads joined);
//   3. the workers stop: queued commands are dropped, running ones finish (a dialog
//      that waits for the loop answers as cancelled) and every worker is joined;
//   meanwhile, and once more at the end, every task that reached the loop too
//   late (the answers of what was still running, their scheme requests and
//   page callbacks) is dropped unrun, on this thread.
// Then runHost returns; a caller with threads of its own that use the loop stops
// them the same way (waitDropping), then lets go of the platform (windows, web
// views, the scheme requests still open) and the services. No thread of the
// host's own runs past that, so nothing is left to touch what the process frees
// at exit.
int runHost(Platform& platform, AppBuilder& builder, AppContext& context, const RunConfig& config, Logger& log);

}  // namespace tavrin
