#include "app/process_main.h"

#include "app/app_builder.h"
#include "app/context_thread.h"
#include "app/host_run.h"
#include "assets/asset_table.h"
#include "platform/gtk_platform.h"

namespace tavrin {

int run() {
  AppBuilder builder;
  registerAppServices(builder);
  builder.appCommands(greetCommand);
  auto context = buildContextOnThread([] { return buildAppContext(embeddedAssets()); });
  if (!context) return fatalStop(context.error());
  auto platform = makeGtkPlatform();
  return runHost(*platform, builder, *context, RunConfig{});
}

int hostMain() { return run(); }

int processMain(int, char**) { return hostMain(); }

}  // namespace tavrin
