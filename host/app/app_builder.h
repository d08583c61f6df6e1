// The application builder: the per-launch invoke key, the plug-in services
// and the handler of the host's own commands.
#pragma once

#include <memory>
#include <string>

#include "bridge/dispatcher.h"
#include "bridge/plugin_set.h"

namespace tavrin {

class AppBuilder {
 public:
  AppBuilder();  // makes the invoke key

  AppBuilder& plugin(std::unique_ptr<Service> service);
  AppBuilder& appCommands(AppCommandHandler handler);

  [[nodiscard]] const std::string& invokeKey() const { return key_; }
  PluginSet& plugins() { return plugins_; }
  [[nodiscard]] const AppCommandHandler& appCommandHandler() const { return app_; }

 private:
  std::string key_;
  PluginSet plugins_;
  AppCommandHandler app_;
};

// Registers the plug-in services in their order: shell, dialog, fs, opener, sql.
void registerAppServices(AppBuilder& builder);

}  // namespace tavrin
