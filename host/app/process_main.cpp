/*
 * Starts the host with a default RunConfig; the context is prepared first, so a failed build ends
 * the process through fatalStop before any platform is made.
 */
#include "app/process_main.h"

#include "app/host_run.h"
#include "app/start_up.h"
#include "platform/gtk_platform.h"

namespace tavrin {

int run() {
  StderrLogger log;
  AppBuilder builder;
  auto context = prepareApplication(builder);
  if (!context) return fatalStop(log, context.error());
  auto platform = makeGtkPlatform(log);
  return runHost(*platform, builder, *context, RunConfig{}, log);
}

int hostMain() { return run(); }

int processMain(int, char**) { return hostMain(); }

}  // namespace tavrin
