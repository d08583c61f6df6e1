// Where the plug-in services join the application, in their order.
#include "app/app_builder.h"

#include <memory>
#include <vector>

namespace tavrin {

void registerAppServices(AppBuilder& builder) {
  // shell, dialog, fs, opener, sql (no migrations) register here.
  (void)builder;
}

}  // namespace tavrin

namespace tavrin {

// The core "window" (window == true) and "app" services.
void addWindowAndAppServices(std::vector<std::unique_ptr<Service>>& out, bool window) {
  (void)out;
  (void)window;
}

}  // namespace tavrin
