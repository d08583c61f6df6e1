// The phone app restarting after an instrumentation run: on a shell line that contains
// "am instrument", after "delayMs" (default 300) both links close with 1001, the
// accessibility service turns on ("accessibility", default true) and the app logs in
// again on the next pair of links ("relogin", default true; false: it never logs in).
// The line itself still goes on to the shell part, so enable this after "phone" (or
// give it as phone's "restart" member). Reports {"event":"restart"} when it closes.
#include "phone_reply.hpp"

namespace tavrin::sim {
namespace {

constexpr std::uint16_t kGoingAway = 1001;

struct RestartPlan {
  int delayMs = 300;
  bool accessibility = true;
  bool relogin = true;
};

// Another behaviour's control command, when that behaviour is enabled.
void runControl(const HandlerRegistry& registry, PhoneApi& phone, const std::string& name, const Json& command) {
  if (const auto* handler = registry.control(name)) (*handler)(command, phone);
}

void restart(const HandlerRegistry& registry, PhoneApi& phone, const RestartPlan& plan) {
  if (plan.accessibility) {
    runControl(registry, phone, "auth", Json{{"granted", {{"openAccessibilityService", true}}}});
  }
  if (!plan.relogin) runControl(registry, phone, "autoLogin", Json{{"auto", false}});
  phone.report({{"event", "restart"}, {"relogin", plan.relogin}});
  phone.closeLink(Link::Sys, kGoingAway, "app restart");
  phone.closeLink(Link::App, kGoingAway, "app restart");
}

}  // namespace
}  // namespace tavrin::sim

TAVRIN_SIM_BEHAVIOUR(restart) {
  using namespace tavrin::sim;
  RestartPlan plan;
  plan.delayMs = options.value("delayMs", plan.delayMs);
  plan.accessibility = options.value("accessibility", plan.accessibility);
  plan.relogin = options.value("relogin", plan.relogin);
  const HandlerRegistry* phoneRegistry = &registry;
  registry.onText("shell", "executeCommand", [plan, phoneRegistry](const Request& request, PhoneApi& phone) {
    const Json data = requestData(request);
    const Json line = data.is_object() ? data.value("shell", Json()) : Json();
    if (line.is_string() && line.get<std::string>().find("am instrument") != std::string::npos) {
      phone.after(std::chrono::milliseconds(plan.delayMs), [plan, phoneRegistry, &phone] {
        restart(*phoneRegistry, phone, plan);
      });
    }
    return false;
  });
}
