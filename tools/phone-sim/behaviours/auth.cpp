// The permission checks the advanced mode reads: each answers its boolean from
// "granted" {name: bool}, or "default" (false). The control command
// {"cmd":"auth","granted":{...}} changes them while running.
#include <memory>

#include "phone_reply.hpp"

TAVRIN_SIM_BEHAVIOUR(auth) {
  using namespace tavrin::sim;
  auto granted = std::make_shared<Json>(options.value("granted", Json::object()));
  const bool fallback = options.value("default", false);
  for (const char* fun : {"openAllFile", "openFloatWindow", "openInput", "openSms", "openContacts",
                          "openNotification", "openMustPermissions", "openAccessibilityService"}) {
    registry.onText("auth", fun, [granted, fallback, name = std::string(fun)](const Request& request, PhoneApi& phone) {
      answer(request, phone, okReply(granted->value(name, fallback)));
      return true;
    });
  }
  registry.onControl("auth", [granted](const Json& command, PhoneApi&) {
    const Json changes = command.value("granted", Json::object());
    for (const auto& [name, value] : changes.items()) (*granted)[name] = value;
    return *granted;
  });
}
