// Binary touch and key commands (kinds 3, 4, 5): decoded and reported, never answered
// unless the tool asks for a reply.
#include "phone_reply.hpp"

namespace tavrin::sim {
namespace {

// Little-endian signed pair: bytes 0x10 0xff give -240.
std::int16_t i16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

// Offsets count from after the kind byte. Kind 4 with at least three bytes is a key; any other
// frame of seven or more bytes is read as a touch, and shorter ones as badCommand. It always takes
// the frame, so no older handler of these kinds runs, and it replies 200 only to a nonzero call
// id.
bool record(const Request& request, PhoneApi& phone) {
  const auto b = request.commandBytes();
  Json event{{"link", linkName(request.link)}, {"kind", request.kind()}, {"hex", toHex(b)}};
  if (request.kind() == 4 && b.size() >= 3) {
    event["event"] = "key";
    event["keyCode"] = i16(b, 0);
    event["action"] = static_cast<std::int8_t>(b[2]);
  } else if (b.size() >= 7) {
    event["event"] = "touch";
    event["action"] = static_cast<std::int8_t>(b[1]);
    event["x"] = i16(b, 2);
    event["y"] = i16(b, 4);
    event["fingerId"] = static_cast<std::int8_t>(b[6]);
  } else {
    event["event"] = "badCommand";
  }
  phone.report(event);
  if (request.frame.callId != 0) phone.replyCommand(request, 200, {});
  return true;
}

}  // namespace
}  // namespace tavrin::sim

TAVRIN_SIM_BEHAVIOUR(touch_keys) {
  using namespace tavrin::sim;
  for (std::uint8_t kind : {3, 4, 5}) registry.onCommand(kind, record);
}
