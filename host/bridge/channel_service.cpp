/*
 * Serves the page's requests for channel messages too large to inline. fetch reads the store id
 * from the channel id header, takes that message from the calling page's store and answers with
 * it.
 */
#include "bridge/channel_service.h"

#include <charconv>

#include "bridge/channel.h"

namespace tavrin {

std::string ChannelService::name() const { return kChannelService; }

Expected<void> ChannelService::init(ServiceHost&, const Json&) { return {}; }

bool ChannelService::handle(Invocation& call) {
  static constexpr CommandEntry<void (ChannelService::*)(Invocation&)> kCommands[] = {
      {"fetch", &ChannelService::fetch}};
  const auto* command = findCommand(kCommands, call.command);
  if (!command) return false;
  (this->*command->handler)(call);
  return true;
}

void ChannelService::fetch(Invocation& call) {
  auto header = call.headers.find(kChannelIdHeader);
  if (header == call.headers.end()) return call.respond.reject("missing channel id header");
  const std::string& text = header->second;
  std::uint64_t id = 0;
  // The header must be a non-empty decimal that fits uint64_t with nothing after it.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    return call.respond.reject("invalid channel ID");
  // Without a page there is no store, so the request is rejected as not found.
  auto message = call.page ? call.page->store().take(id) : std::nullopt;
  if (!message) return call.respond.reject("data not found");
  call.respond.send(std::move(*message));
}

}  // namespace tavrin
