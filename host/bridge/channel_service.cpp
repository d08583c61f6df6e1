#include "bridge/channel_service.h"

#include <charconv>

#include "bridge/channel.h"

namespace tavrin {

std::string ChannelService::name() const { return kChannelService; }

Expected<void> ChannelService::init(ServiceHost&, const Json&) { return {}; }

bool ChannelService::handle(Invocation& call) {
  if (call.command != "fetch") return false;
  auto header = call.headers.find(kChannelIdHeader);
  if (header == call.headers.end()) {
    call.respond.reject("missing channel id header");
    return true;
  }
  const std::string& text = header->second;
  std::uint64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    call.respond.reject("invalid channel ID");
    return true;
  }
  auto message = call.page ? call.page->store().take(id) : std::nullopt;
  if (!message) {
    call.respond.reject("data not found");
    return true;
  }
  call.respond.send(std::move(*message));
  return true;
}

}  // namespace tavrin
