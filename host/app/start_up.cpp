/*
 * Registers the services and the greet command, then builds the AppContext from the embedded files
 * on its own thread.
 */
#include "app/start_up.h"

#include "app/context_thread.h"
#include "assets/asset_table.h"

namespace tavrin {

Expected<AppContext> prepareApplication(AppBuilder& builder) {
  registerAppServices(builder);
  builder.appCommands(greetCommand);
  return buildContextOnThread([] { return buildAppContext(embeddedAssets()); });
}

}  // namespace tavrin
