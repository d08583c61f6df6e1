/*
 * Setters that store a plug-in service or the app-command handler and return the builder, so calls
 * chain.
 */
#include "app/app_builder.h"

#include "bridge/z85.h"

namespace tavrin {

AppBuilder::AppBuilder() : key_(makeInvokeKey()) {}

AppBuilder& AppBuilder::plugin(std::unique_ptr<Service> service) {
  plugins_.add(std::move(service));
  return *this;
}

AppBuilder& AppBuilder::appCommands(AppCommandHandler handler) {
  app_ = std::move(handler);
  return *this;
}

}  // namespace tavrin
