/*
 * Keeps the handlers that behaviours install and routes each incoming frame to them, and holds the
 * global name-to-behaviour table that the registration macro fills. Text frames are routed by
 * their JSON app and fun, binary commands by their kind byte, and whatever no specific handler
 * takes falls to the any-frame list; every connect handler runs, and each control command maps to
 * a single handler.
 */
#include "behaviour.hpp"

#include <ranges>

namespace tavrin::sim {

void HandlerRegistry::onText(std::string app, std::string fun, FrameHandler handler) {
  text_[{std::move(app), std::move(fun)}].push_back(std::move(handler));
}

void HandlerRegistry::onCommand(std::uint8_t kind, FrameHandler handler) {
  command_[kind].push_back(std::move(handler));
}

void HandlerRegistry::onAnyFrame(FrameHandler handler) { any_.push_back(std::move(handler)); }

void HandlerRegistry::onConnect(ConnectHandler handler) { connect_.push_back(std::move(handler)); }

void HandlerRegistry::onControl(std::string command, ControlHandler handler) {
  // Unlike the other lists, a second handler for the same command replaces the first.
  control_[std::move(command)] = std::move(handler);
}

// Walks from newest to oldest and stops at the first handler that returns true.
static bool firstTaker(const std::vector<FrameHandler>& handlers, const Request& request, PhoneApi& phone) {
  for (const auto& handler : std::views::reverse(handlers)) {
    if (handler(request, phone)) return true;
  }
  return false;
}

// Frames of other types, and text whose body lacks string app and fun, go straight to the
// any-frame handlers.
bool HandlerRegistry::dispatch(const Request& request, PhoneApi& phone) const {
  if (request.frame.type == kText) {
    const Json body = request.json();
    if (body.is_object() && body.contains("app") && body.contains("fun") && body["app"].is_string() &&
        body["fun"].is_string()) {
      auto it = text_.find({body["app"].get<std::string>(), body["fun"].get<std::string>()});
      if (it != text_.end() && firstTaker(it->second, request, phone)) return true;
    }
  } else if (request.frame.type == kCommand) {
    auto it = command_.find(request.kind());
    if (it != command_.end() && firstTaker(it->second, request, phone)) return true;
  }
  return firstTaker(any_, request, phone);
}

void HandlerRegistry::connected(Link link, PhoneApi& phone) const {
  for (const auto& handler : connect_) handler(link, phone);
}

const ControlHandler* HandlerRegistry::control(const std::string& command) const {
  auto it = control_.find(command);
  return it == control_.end() ? nullptr : &it->second;
}

// A function-local static, so behaviours that register from static initializers in other files
// find it built whatever their initialization order.
static std::map<std::string, Behaviour>& registry() {
  static std::map<std::string, Behaviour> all;
  return all;
}

bool registerBehaviour(const std::string& name, Behaviour behaviour) {
  // A later registration under the same name replaces the earlier one; the true initializes the
  // macro's static bool.
  registry()[name] = std::move(behaviour);
  return true;
}

const std::map<std::string, Behaviour>& behaviours() { return registry(); }

}  // namespace tavrin::sim
