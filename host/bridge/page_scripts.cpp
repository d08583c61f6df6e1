/*
 * Builds the scripts injected into every page as source text. Each generated function text is
 * called with its settings written as one JSON object, so the labels, the origin and the invoke
 * key reach the page as JSON values rather than spliced code.
 */
#include "bridge/page_scripts.h"

#include "bridge/json.h"
#include "bridge/names.h"

namespace tavrin {

// Generated from page/*.js at build time.
extern const char* const kBridgeCoreJs;
extern const char* const kBridgeSenderJs;

namespace {
std::string call(const char* fn, const Json& config) { return std::string(fn) + "(" + toJsonText(config) + ");\n"; }
}  // namespace

std::string serviceScript(const char* function) {
  // The parentheses make the function text an expression, so it is called at once with the page's
  // bridge object.
  return std::string("(") + function + ")(window." + kBridgeGlobal + ");\n";
}

std::string bridgeCoreScript(const PageScriptConfig& c) {
  return call(kBridgeCoreJs, Json{{"origin", c.origin},
                                  {"windowLabel", c.windowLabel},
                                  {"webviewLabel", c.webviewLabel},
                                  {"bridgeGlobal", kBridgeGlobal},
                                  {"markerGlobal", kMarkerGlobal}});
}

std::string bridgeSenderScript(const PageScriptConfig& c) {
  return call(kBridgeSenderJs, Json{{"origin", c.origin},
                                    {"ipc", c.ipcEndpoint},
                                    {"key", c.invokeKey},
                                    {"keyMember", kInvokeKeyMember},
                                    {"handler", kMessageHandlerName},
                                    {"bridgeGlobal", kBridgeGlobal}});
}

std::vector<std::string> pageInitScripts(const PageScriptConfig& config, const PluginSet& plugins) {
  // Core and sender share the first script, core first; each service that has a script adds one
  // more after it.
  std::vector<std::string> out{bridgeCoreScript(config) + bridgeSenderScript(config)};
  for (auto& s : plugins.pageScripts()) out.push_back(s);
  return out;
}

}  // namespace tavrin
