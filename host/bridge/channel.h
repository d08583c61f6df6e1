// Streams messages from a service to a page callback (`EventChannel` there).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "bridge/command.h"
#include "text/expected.h"
#include "bridge/page_link.h"

namespace tavrin {

inline constexpr const char* kChannelPrefix = "__CHANNEL__:";
inline constexpr const char* kChannelService = "channel";
inline constexpr const char* kChannelFetchCommand = "plugin:channel|fetch";
inline constexpr const char* kChannelIdHeader = "tavrin-channel-id";
// Below these sizes a message goes inline in the delivering script.
inline constexpr std::size_t kInlineJsonLimit = 8192;
inline constexpr std::size_t kInlineBytesLimit = 1024;

// `message` as a JavaScript expression: its JSON text, or an ArrayBuffer.
std::string messageLiteral(const Answer& message);
// "window.<bridge>.runCallback(<id>,<arg>)"
std::string runCallbackScript(std::uint32_t callback, const std::string& arg);

// Who takes a message in the page: a channel's callback, with the message's
// index, or the callbacks of one request (a direct answer of the message road:
// no index, no {message, index} wrapper), whose error callback gets the fetch's
// error when a large answer cannot be fetched.
struct Recipient {
  std::uint32_t callback = 0;
  std::int64_t index = -1;
  std::uint32_t error = 0;

  static Recipient channel(std::uint32_t callback, std::int64_t index) { return {callback, index, 0}; }
  static Recipient answer(std::uint32_t callback, std::uint32_t error) { return {callback, -1, error}; }
};

// The script that hands `message` to `to`: inline when small, else through
// the store and a fetch.
std::string deliveryScript(PageLink& page, const Recipient& to, const Answer& message);
// Hands `message` to the page: small JSON as a call of the page's parsed batch,
// anything else as deliveryScript() has it.
void deliver(PageLink& page, const Recipient& to, const Answer& message);

// Copyable; copies share the counter. When the last copy goes away the page
// gets the end marker with the next index.
// Threads: any; indexes are unique and increasing across threads.
class ChannelSender {
 public:
  ChannelSender(std::uint32_t callbackId, std::shared_ptr<PageLink> page);
  // The text "__CHANNEL__:<decimal id>" of a command argument.
  static Expected<ChannelSender> fromArgument(const Json& value, std::shared_ptr<PageLink> page);

  void send(const Json& message) const;
  void sendBytes(const Bytes& message) const;
  // Whether the page takes more now; streams ask before each send (Free without a page).
  [[nodiscard]] PageRoom room() const;
  [[nodiscard]] std::uint32_t id() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tavrin
