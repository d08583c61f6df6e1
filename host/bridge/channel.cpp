/*
 * Builds the JavaScript that delivers answers and channel messages to a page callback, and
 * implements ChannelSender on top of it. Small messages are written inline into a runCallback
 * script. Larger ones are put in the page's store, and the page fetches them through the channel
 * fetch command, keyed by the store id in a header. Copies of a ChannelSender share one State that
 * numbers messages with an atomic counter. When the last copy is destroyed, the page is told the
 * stream ended, with the count of messages sent.
 */
#include "bridge/channel.h"

#include <charconv>

#include "bridge/names.h"

namespace tavrin {

namespace {

// Renders bytes as a JavaScript array literal of decimal values, e.g. bytes 1 and 255 give
// "[1,255]"; no bytes give "[]".
std::string bytesArray(const Bytes& bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(bytes[i]);
  }
  return out + "]";
}

// A negative index marks a request answer, passed bare; a channel message is wrapped, e.g. m with
// index 3 gives {message:m,index:3}.
std::string wrap(const std::string& message, std::int64_t index) {
  if (index < 0) return message;
  return "{message:" + message + ",index:" + std::to_string(index) + "}";
}

}  // namespace

std::string runCallbackScript(std::uint32_t callback, const std::string& arg) {
  return std::string("window.") + kBridgeGlobal + ".runCallback(" + std::to_string(callback) + "," + arg + ")";
}

std::string messageLiteral(const Answer& message) {
  if (message.kind == Answer::Kind::Raw) return "new Uint8Array(" + bytesArray(message.bytes) + ").buffer";
  return toJsonText(message.json);
}

namespace {

std::string fetchScript(PageLink& page, const Recipient& to, const Answer& message) {
  // The message waits in the page's store, and the returned id is what the fetch request carries
  // in its header.
  const std::uint64_t dataId = page.store().put(message);
  std::string script = std::string("window.") + kBridgeGlobal + ".invoke(\"" + kChannelFetchCommand + "\",{},{headers:{\"" +
                       kChannelIdHeader + "\":\"" + std::to_string(dataId) + "\"}}).then(function(m){" +
                       runCallbackScript(to.callback, wrap("m", to.index)) + "},function(e){";
  // A channel message that cannot be fetched still takes its turn, or every later
  // one would wait for it for good; a request's answer fails with the fetch's error.
  if (to.index >= 0)
    script += runCallbackScript(to.callback, "{lost:String(e),index:" + std::to_string(to.index) + "}");
  else
    script += runCallbackScript(to.error, "String(e)");
  return script + "})";
}

}  // namespace

std::string deliveryScript(PageLink& page, const Recipient& to, const Answer& message) {
  // Both limits are strict: raw bytes inline only below 1024 bytes, and JSON only when its text is
  // shorter than 8192 characters, so a text of exactly 8192 goes through the store.
  if (message.kind == Answer::Kind::Raw && message.bytes.size() < kInlineBytesLimit)
    return runCallbackScript(to.callback, wrap(messageLiteral(message), to.index));
  if (message.kind != Answer::Kind::Raw) {
    std::string text = toJsonText(message.json);
    if (text.size() < kInlineJsonLimit) return runCallbackScript(to.callback, wrap(text, to.index));
  }
  return fetchScript(page, to, message);
}

// Uses the same size limits as deliveryScript, but small JSON goes through page.call for a request
// answer or page.message for an indexed channel message instead of an evaluated script.
void deliver(PageLink& page, const Recipient& to, const Answer& message) {
  if (message.kind == Answer::Kind::Raw) {
    if (message.bytes.size() < kInlineBytesLimit)
      return page.evaluate(runCallbackScript(to.callback, wrap(messageLiteral(message), to.index)));
    return page.evaluate(fetchScript(page, to, message));
  }
  std::string text = toJsonText(message.json);
  if (text.size() >= kInlineJsonLimit) return page.evaluate(fetchScript(page, to, message));
  if (to.index < 0) return page.call(to.callback, std::move(text));
  page.message(to.callback, to.index, std::move(text));
}

struct ChannelSender::State {
  std::uint32_t id;
  std::shared_ptr<PageLink> page;
  std::atomic<std::int64_t> next{0};

  void send(const Answer& message) {
    // fetch_add gives each send its own index even across threads; the index is consumed even when
    // no page is bound.
    const std::int64_t n = next.fetch_add(1);
    if (page) deliver(*page, Recipient::channel(id, n), message);
  }
  ~State() {
    // next now equals the number of sends, so the end marker carries the index after the last
    // message, e.g. 3 after three sends.
    if (page) page->call(id, "{\"end\":true,\"index\":" + std::to_string(next.load()) + "}");
  }
};

ChannelSender::ChannelSender(std::uint32_t callbackId, std::shared_ptr<PageLink> page)
    : state_(std::make_shared<State>()) {
  state_->id = callbackId;
  state_->page = std::move(page);
}

Expected<ChannelSender> ChannelSender::fromArgument(const Json& value, std::shared_ptr<PageLink> page) {
  // The text shown in the error: the string itself, or the JSON text of any other value.
  const std::string shown = value.is_string() ? value.get<std::string>() : toJsonText(value);
  auto invalid = [&] {
    return fail("invalid channel value `" + shown + "`, expected a string in the `__CHANNEL__:ID` format");
  };
  if (!value.is_string()) return invalid();
  const std::string& text = value.get_ref<const std::string&>();
  const std::string_view prefix = kChannelPrefix;
  // Requires the prefix at position 0 and at least one character after it.
  if (text.rfind(prefix, 0) != 0 || text.size() == prefix.size()) return invalid();
  std::uint32_t id = 0;
  const char* first = text.data() + prefix.size();
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, id);
  // from_chars must consume all remaining text as a decimal that fits uint32_t; a sign, trailing
  // characters or overflow fail the same way.
  if (ec != std::errc() || end != last) return invalid();
  return ChannelSender(id, std::move(page));
}

void ChannelSender::send(const Json& message) const { state_->send(Answer::ok(message)); }

void ChannelSender::sendBytes(const Bytes& message) const { state_->send(Answer::raw(message)); }

PageRoom ChannelSender::room() const { return state_->page ? state_->page->room() : PageRoom::Free; }

std::uint32_t ChannelSender::id() const { return state_->id; }

}  // namespace tavrin
