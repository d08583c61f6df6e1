// Where the host services join the application.
#include <memory>
#include <vector>

#include "app/app_builder.h"
#include "services/plugin_services.h"

namespace tavrin {

void registerAppServices(AppBuilder& builder) {
  auto scope = makeFileScope();
  builder.plugin(makeShellService())
      .plugin(makeDialogService(scope))
      .plugin(makeFsService(scope))
      .plugin(makeOpenerService())
      .plugin(makeSqlService());  // no migrations
}

// The core "window" (window == true) and "app" services.
void addWindowAndAppServices(std::vector<std::unique_ptr<Service>>& out, bool window) {
  out.push_back(window ? makeWindowService() : makeAppService());
}

}  // namespace tavrin
