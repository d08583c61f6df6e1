/*
 * Holds one connection per link and routes each decoded frame. Replies to the phone's own calls go
 * to their pending callback; otherwise the newest matching scripted rule answers, then pings get a
 * pong, and anything left goes to the handler registry. Replies go back to the requesting channel
 * through a weak reference, so a gone connection swallows them, while sendFrame and sendRaw throw
 * when the link has no connection. Call ids and pending callbacks are kept per link and reset
 * whenever a new connection attaches.
 */
#include "phone.hpp"

#include <stdexcept>

namespace tavrin::sim {

bool RuleMatch::matches(const Request& request) const {
  if (link && *link != request.link) return false;
  if (type && *type != request.frame.type) return false;
  // A kind filter matches only command frames.
  if (kind && (request.frame.type != kCommand || *kind != request.kind())) return false;
  if (app || fun) {
    // app and fun filters match only text frames whose body is a JSON object. A missing "app" or
    // "fun" reads as null, which equals no string.
    if (request.frame.type != kText) return false;
    const Json body = request.json();
    if (!body.is_object()) return false;
    if (app && body.value("app", Json()) != *app) return false;
    if (fun && body.value("fun", Json()) != *fun) return false;
  }
  return true;
}

RuleMatch RuleMatch::fromJson(const Json& spec) {
  RuleMatch m;
  // A non-object spec leaves every field empty, so the rule matches every request.
  if (!spec.is_object()) return m;
  if (spec.contains("link")) {
    // Only an unknown link name becomes std::invalid_argument; a wrong type for any field throws
    // the JSON library's own exception.
    m.link = linkFromName(spec.at("link").get<std::string>());
    if (!m.link) throw std::invalid_argument("unknown link: " + spec.at("link").dump());
  }
  if (spec.contains("type")) m.type = spec.at("type").get<std::uint8_t>();
  if (spec.contains("app")) m.app = spec.at("app").get<std::string>();
  if (spec.contains("fun")) m.fun = spec.at("fun").get<std::string>();
  if (spec.contains("kind")) m.kind = spec.at("kind").get<std::uint8_t>();
  return m;
}

Phone::Phone(Reporter reporter, Scheduler scheduler)
    : reporter_(std::move(reporter)), scheduler_(std::move(scheduler)) {}

void Phone::attach(std::shared_ptr<Channel> channel) {
  const Link link = channel->link();
  report({{"event", "connected"}, {"link", linkName(link)}, {"conn", channel->id()}});
  // A newer connection on the same link replaces the older one here, while the older session keeps
  // running until it closes.
  channels_[link] = std::move(channel);
  nextCallId_[link] = 1;
  // Pending calls of this link are dropped and ids restart at 1, so a reply on the new connection
  // never resolves a call sent on the old one.
  std::erase_if(pendingCalls_, [link](const auto& entry) { return entry.first.first == link; });
  registry_.connected(link, *this);
}

void Phone::detach(const Channel& channel, const std::string& reason) {
  report({{"event", "closed"}, {"link", linkName(channel.link())}, {"conn", channel.id()}, {"reason", reason}});
  auto it = channels_.find(channel.link());
  // The entry is removed only if it still holds this channel, so an older connection that closes
  // after a newer one attached leaves the newer in place.
  if (it != channels_.end() && it->second.get() == &channel) channels_.erase(it);
}

void Phone::reportFrame(const Channel& channel, const Frame& frame) {
  Json event{{"event", "frame"}, {"link", linkName(channel.link())}, {"conn", channel.id()}, {"type", frame.type}};
  if (hasCallId(frame.type)) event["callId"] = frame.callId;
  if (frame.type == kCommand && !frame.payload.empty()) event["kind"] = frame.payload[0];
  // Example: a frame type with a call id and 10 payload bytes reports length 15; a type without
  // one reports 11.
  event["length"] = frame.payload.size() + (hasCallId(frame.type) ? 5 : 1);  // the frame's length field
  event["size"] = frame.payload.size();
  if (frame.payload.size() <= kReportedPayloadLimit) {
    event["payload"] = toHex(frame.payload);
    if (frame.type == kText || frame.type == kRText) event["text"] = toText(frame.payload);
  } else {
    event["truncated"] = true;
  }
  report(event);
}

void Phone::received(const std::shared_ptr<Channel>& channel, const Frame& frame) {
  reportFrame(*channel, frame);
  const Request request{channel->link(), frame, channel};

  // Only reply types look up pending calls. A reply whose (link, callId) has no entry falls
  // through to the rules and the registry like any other frame.
  if (frame.type == kRText || frame.type == kRCommand || frame.type == kPong) {
    auto it = pendingCalls_.find({channel->link(), frame.callId});
    if (it != pendingCalls_.end()) {
      // The callback is moved out and its entry erased before it runs, so it can start new calls
      // and change pendingCalls_ without breaking this iterator.
      auto callback = std::move(it->second);
      pendingCalls_.erase(it);
      if (callback) callback(frame);
      return;
    }
  }
  // Rules are tried before the built-in pong, so a rule can answer or silence a ping.
  if (applyRule(request)) return;
  if (frame.type == kPing) {
    replyFrame(request, Frame{kPong, frame.callId, frame.payload});
    return;
  }
  registry_.dispatch(request, *this);
}

void Phone::receivedText(const Channel& channel, const std::string& text) {
  report({{"event", "message"}, {"link", linkName(channel.link())}, {"conn", channel.id()}, {"text", text}});
}

void Phone::addRule(Rule rule) { rules_.push_back(std::move(rule)); }

void Phone::clearRules() { rules_.clear(); }

void Phone::enable(const std::string& behaviour, const Json& options) {
  const auto& all = behaviours();
  auto it = all.find(behaviour);
  if (it == all.end()) throw std::invalid_argument("unknown behaviour: " + behaviour);
  it->second(registry_, options);
}

bool Phone::applyRule(const Request& request) {
  // Rules are tried newest first, so a later rule shadows an earlier one that matches the same
  // request.
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    if (!it->match.matches(request)) continue;
    // The action is copied because erasing the rule destroys it. A remaining of 1 serves once; 0
    // or less is never counted down, so the rule stays. std::next(it).base() is the forward
    // iterator to the same rule, and the loop returns before the invalidated it is used again.
    const Json action = it->action;
    if (it->remaining > 0 && --it->remaining == 0) rules_.erase(std::next(it).base());
    // Tests can tell that a scripted answer was served, not only set.
    report({{"event", "scripted"}, {"link", linkName(request.link)}, {"action", action}});
    replyByAction(request, action);
    return true;
  }
  return false;
}

static std::uint8_t defaultReplyType(std::uint8_t requestType) {
  switch (requestType) {
    case kText: return kRText;
    case kCommand: return kRCommand;
    case kPing: return kPong;
    default: return requestType;
  }
}

void Phone::replyByAction(const Request& request, const Json& action) {
  // "none": true sends nothing, yet the request still counts as served.
  if (action.value("none", false)) return;
  // Without "type" the reply type follows the request: text gets RText, command RCommand, ping
  // Pong, and any other type its own type. Without "callId" the request's id is used.
  const auto type = action.value("type", defaultReplyType(request.frame.type));
  Frame reply{type, action.value("callId", request.frame.callId), {}};
  if (hasPayload(action)) {
    Json spec = action;
    // A command reply built from a payload spec gets status 200 in front unless the action sets
    // one.
    if (type == kRCommand && !spec.contains("status")) spec["status"] = 200;
    reply.payload = buildPayload(spec);
  } else if (type == kRText) {
    reply.payload = buildPayload(Json{{"code", 200}});
  } else if (type == kRCommand) {
    reply.payload = buildPayload(Json{{"status", 200}});
  } else if (type == kPong) {
    reply.payload = request.frame.payload;
  }
  const SendShape shape = shapeFrom(action);
  const auto delay = std::chrono::milliseconds(action.value("delayMs", 0));
  if (delay.count() <= 0) {
    replyFrame(request, reply, shape);
    return;
  }
  // The task copies the link, the weak channel, the reply and the shape, since the request does
  // not outlive this call; it captures this, so the Phone must outlive scheduled tasks. If the
  // connection is gone by then nothing is sent, and a newer connection on the link never gets this
  // reply.
  after(delay, [this, link = request.link, channel = request.channel, reply = std::move(reply), shape] {
    const Frame nothing;
    replyFrame(Request{link, nothing, channel}, reply, shape);
  });
}

Channel& Phone::channel(Link link) const {
  auto it = channels_.find(link);
  if (it == channels_.end()) throw std::runtime_error(std::string("no connection on link ") + std::string(linkName(link)));
  return *it->second;
}

bool Phone::connected(Link link) const { return channels_.contains(link); }

void Phone::sendFrame(Link link, const Frame& frame, const SendShape& shape) {
  sendRaw(link, encodeFrame(frame), shape);
}

void Phone::sendRaw(Link link, const Bytes& bytes, const SendShape& shape) {
  Channel& target = channel(link);
  for (auto& message : cutMessages(bytes, shape)) target.sendBinary(std::move(message));
}

void Phone::replyFrame(const Request& request, const Frame& frame, const SendShape& shape) {
  // A connection that no longer exists drops the reply without error.
  const auto target = request.channel.lock();
  if (!target) return;
  for (auto& message : cutMessages(encodeFrame(frame), shape)) target->sendBinary(std::move(message));
}

void Phone::replyText(const Request& request, const Json& rmsg) {
  replyFrame(request, Frame{kRText, request.frame.callId, toBytes(rmsg.dump())});
}

void Phone::replyCommand(const Request& request, std::int32_t status, const Bytes& data) {
  Bytes payload;
  payload.reserve(4 + data.size());
  putI32(payload, status);
  payload.insert(payload.end(), data.begin(), data.end());
  replyFrame(request, Frame{kRCommand, request.frame.callId, std::move(payload)});
}

std::uint32_t Phone::call(Link link, const Json& request, ReplyCallback onReply) {
  std::uint32_t& next = nextCallId_[link];
  // A fresh link's counter starts at 0 in the map and is moved to 1. Ids wrap from 0xffffffff to
  // 1, so 0 is never used.
  if (next == 0) next = 1;
  const std::uint32_t id = next;
  next = next == 0xffffffffu ? 1 : next + 1;
  // The frame goes out before the callback is stored, so when sendFrame throws for a missing
  // connection no callback is left behind. An empty onReply stores nothing, and after a wrap a new
  // callback replaces an old one with the same id.
  sendFrame(link, Frame{kText, id, toBytes(request.dump())});
  if (onReply) pendingCalls_[{link, id}] = std::move(onReply);
  return id;
}

void Phone::after(std::chrono::milliseconds delay, std::function<void()> action) {
  scheduler_(delay, std::move(action));
}

void Phone::closeLink(Link link, std::uint16_t code, const std::string& reason) {
  auto it = channels_.find(link);
  // With no connection on the link nothing happens; otherwise the close is queued behind earlier
  // sends.
  if (it != channels_.end()) it->second->close(code, reason);
}

}  // namespace tavrin::sim
