// The scripts every page gets before its own code: the bridge core, then the
// sender with the invoke key, then each service's script in list order.
#pragma once

#include <string>
#include <vector>

#include "bridge/plugin_set.h"

namespace tavrin {

struct PageScriptConfig {
  std::string origin;       // the only origin the scripts act on
  std::string ipcEndpoint;  // where the sender posts commands
  std::string invokeKey;
  std::string windowLabel = "main";
  std::string webviewLabel = "main";
};

// The services' page scripts, each a function of the bridge object (page/*.js).
extern const char* const kPathTableJs;
extern const char* const kEventListenersJs;
extern const char* const kDevtoolsHotkeyJs;
extern const char* const kExternalLinksJs;
extern const char* const kOpenerClicksJs;
extern const char* const kAlertConfirmJs;
extern const char* const kDragRegionJs;

// `function` called with the page's bridge object.
std::string serviceScript(const char* function);

std::string bridgeCoreScript(const PageScriptConfig& config);
std::string bridgeSenderScript(const PageScriptConfig& config);
std::vector<std::string> pageInitScripts(const PageScriptConfig& config, const PluginSet& plugins);

}  // namespace tavrin
