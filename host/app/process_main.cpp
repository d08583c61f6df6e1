#include "app/process_main.h"

#include "app/host_run.h"
#include "app/start_up.h"
#include "platform/gtk_platform.h"

namespace tavrin {

int run() {
  AppBuilder builder;
  auto context = prepareApplication(builder);
  if (!context) return fatalStop(context.error());
  auto platform = makeGtkPlatform();
  return runHost(*platform, builder, *context, RunConfig{});
}

int hostMain() { return run(); }

int processMain(int, char**) { return hostMain(); }

}  // namespace tavrin
