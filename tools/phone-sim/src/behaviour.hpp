// The phone-side behaviour of the simulator: what it answers to which request.
//
// A behaviour is a named function that installs handlers into a HandlerRegistry.
// Each behaviour lives in its own file under behaviours/ and registers itself:
//
//   TAVRIN_SIM_BEHAVIOUR(login) {          // (HandlerRegistry& registry, const Json& options)
//     registry.onConnect([](Link link, PhoneApi& phone) { ... });
//   }
//
// Behaviours are off until enabled with --behaviour NAME[=JSON] on the command line or
// the control command {"cmd":"enable","behaviour":NAME,"options":{...}}.
// Handlers run on the simulator's one I/O thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "frame.hpp"
#include "link.hpp"
#include "payload.hpp"

namespace tavrin::sim {

// A frame the tool sent to the phone, and the connection it came on.
struct Request {
  Link link;
  const Frame& frame;
  std::weak_ptr<Channel> channel;

  std::string text() const { return toText(frame.payload); }
  // The payload parsed as JSON; a discarded value when it is not JSON.
  Json json() const { return Json::parse(frame.payload.begin(), frame.payload.end(), nullptr, false); }
  // For a binary request: its command kind and the bytes after it.
  std::uint8_t kind() const { return frame.payload.empty() ? 0 : frame.payload[0]; }
  std::span<const std::uint8_t> commandBytes() const {
    return frame.payload.empty() ? std::span<const std::uint8_t>() : std::span(frame.payload).subspan(1);
  }
};

using ReplyCallback = std::function<void(const Frame& reply)>;

// What a handler may do on the phone's side.
class PhoneApi {
 public:
  virtual ~PhoneApi() = default;
  virtual bool connected(Link link) const = 0;
  virtual void sendFrame(Link link, const Frame& frame, const SendShape& shape = {}) = 0;
  virtual void sendRaw(Link link, const Bytes& bytes, const SendShape& shape = {}) = 0;
  // Replies go back on the request's own connection; nothing is sent when it has gone.
  virtual void replyFrame(const Request& request, const Frame& frame, const SendShape& shape = {}) = 0;
  // A text reply (type 52) under the request's call id.
  virtual void replyText(const Request& request, const Json& rmsg) = 0;
  // A binary reply (type 54): status, then the data.
  virtual void replyCommand(const Request& request, std::int32_t status, const Bytes& data) = 0;
  // The phone's own text request; the tool's reply goes to onReply. Answers the call id.
  virtual std::uint32_t call(Link link, const Json& request, ReplyCallback onReply) = 0;
  virtual void after(std::chrono::milliseconds delay, std::function<void()> action) = 0;
  // A clean close of the link's current connection, if it has one.
  virtual void closeLink(Link link, std::uint16_t code, const std::string& reason) = 0;
  // One line on the control channel's output.
  virtual void report(const Json& event) = 0;
};

// A handler answers true when it took the frame; the next one is not asked then.
using FrameHandler = std::function<bool(const Request&, PhoneApi&)>;
using ConnectHandler = std::function<void(Link, PhoneApi&)>;
// A control command of a behaviour's own; answers what the acknowledgement carries.
using ControlHandler = std::function<Json(const Json& command, PhoneApi&)>;

class HandlerRegistry {
 public:
  void onText(std::string app, std::string fun, FrameHandler handler);
  void onCommand(std::uint8_t kind, FrameHandler handler);
  void onAnyFrame(FrameHandler handler);
  void onConnect(ConnectHandler handler);
  void onControl(std::string command, ControlHandler handler);

  // Newest handlers first, so a later behaviour can take over a request.
  bool dispatch(const Request& request, PhoneApi& phone) const;
  void connected(Link link, PhoneApi& phone) const;
  const ControlHandler* control(const std::string& command) const;

 private:
  std::map<std::pair<std::string, std::string>, std::vector<FrameHandler>> text_;
  std::map<std::uint8_t, std::vector<FrameHandler>> command_;
  std::vector<FrameHandler> any_;
  std::vector<ConnectHandler> connect_;
  std::map<std::string, ControlHandler> control_;
};

using Behaviour = std::function<void(HandlerRegistry&, const Json& options)>;

bool registerBehaviour(const std::string& name, Behaviour behaviour);
const std::map<std::string, Behaviour>& behaviours();

}  // namespace tavrin::sim

#define TAVRIN_SIM_BEHAVIOUR(name)                                                                     \
  static void tavrinSimBehaviour_##name(::tavrin::sim::HandlerRegistry& registry,                      \
                                        const ::tavrin::sim::Json& options);                           \
  [[maybe_unused]] static const bool tavrinSimRegistered_##name =                                      \
      ::tavrin::sim::registerBehaviour(#name, tavrinSimBehaviour_##name);                              \
  static void tavrinSimBehaviour_##name([[maybe_unused]] ::tavrin::sim::HandlerRegistry& registry,     \
                                        [[maybe_unused]] const ::tavrin::sim::Json& options)
