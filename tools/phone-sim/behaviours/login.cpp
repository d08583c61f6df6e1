// The phone's half of the login handshake: "device/sysLogin" and "device/appLogin"
// once both links are up (order, delays and repeats from the options), the
// control command "login" for a login at any moment, and setRunModel answered 200.
//
// Options: "order" "sys-first" (default) or "app-first"; "delayMs" before the first
// login; "gapMs" between the two; "repeat" how many rounds (default 1); "auto" false
// sends nothing on its own (the control command {"cmd":"autoLogin","auto":...} changes
// it for later pairs of links); "runModelCode" the code setRunModel gets (default 200),
// "runModelReply" false leaves it unanswered.
#include <memory>

#include "phone_reply.hpp"

namespace tavrin::sim {
namespace {

struct LoginPlan {
  bool sysFirst = true;
  int delayMs = 0;
  int gapMs = 0;
  int repeat = 1;
  bool automatic = true;
};

void sendLogin(PhoneApi& phone, Link link, const std::string& fun) {
  if (!phone.connected(link)) return;
  const Json request{{"app", "device"}, {"fun", fun}, {"data", Json::object()}};
  phone.call(link, request, [&phone, link, fun](const Frame& reply) {
    Json rmsg = Json::parse(reply.payload.begin(), reply.payload.end(), nullptr, false);
    phone.report({{"event", "loginReply"}, {"link", linkName(link)}, {"fun", fun},
                  {"reply", rmsg.is_discarded() ? Json(toText(reply.payload)) : rmsg}});
  });
}

void runRounds(PhoneApi& phone, std::shared_ptr<const LoginPlan> plan) {
  const Link first = plan->sysFirst ? Link::Sys : Link::App;
  const Link second = plan->sysFirst ? Link::App : Link::Sys;
  auto funOf = [](Link link) { return link == Link::Sys ? std::string("sysLogin") : std::string("appLogin"); };
  int at = plan->delayMs;
  for (int round = 0; round < plan->repeat; ++round) {
    phone.after(std::chrono::milliseconds(at), [&phone, first, funOf] { sendLogin(phone, first, funOf(first)); });
    at += plan->gapMs;
    phone.after(std::chrono::milliseconds(at), [&phone, second, funOf] { sendLogin(phone, second, funOf(second)); });
    at += plan->gapMs;
  }
}

}  // namespace
}  // namespace tavrin::sim

TAVRIN_SIM_BEHAVIOUR(login) {
  using namespace tavrin::sim;
  auto plan = std::make_shared<LoginPlan>();
  plan->sysFirst = options.value("order", std::string("sys-first")) != "app-first";
  plan->delayMs = options.value("delayMs", 0);
  plan->gapMs = options.value("gapMs", 0);
  plan->repeat = options.value("repeat", 1);
  plan->automatic = options.value("auto", true);

  registry.onConnect([plan](Link, PhoneApi& phone) {
    if (plan->automatic && phone.connected(Link::App) && phone.connected(Link::Sys)) runRounds(phone, plan);
  });

  // {"cmd":"login","link":"app"|"sys","fun":"appLogin"|"sysLogin"}; fun defaults to the link's own.
  registry.onControl("login", [](const Json& command, PhoneApi& phone) {
    const auto link = linkFromName(command.value("link", std::string("app")));
    if (!link) throw std::invalid_argument("unknown link: " + command.value("link", std::string()));
    if (!phone.connected(*link)) throw std::runtime_error("link not connected: " + std::string(linkName(*link)));
    const std::string fun = command.value("fun", std::string(*link == Link::Sys ? "sysLogin" : "appLogin"));
    sendLogin(phone, *link, fun);
    return Json{{"sent", fun}};
  });

  registry.onControl("autoLogin", [plan](const Json& command, PhoneApi&) {
    plan->automatic = command.value("auto", true);
    return Json{{"auto", plan->automatic}};
  });

  const int code = options.value("runModelCode", 200);
  const bool replies = options.value("runModelReply", true);
  registry.onText("app", "setRunModel", [code, replies](const Request& request, PhoneApi& phone) {
    if (!replies) return true;
    answer(request, phone, code == 200 ? okReply(Json()) : errorReply(code, "setRunModel失败"));
    return true;
  });
}
