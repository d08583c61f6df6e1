// The simulated phone: the current connection of each link, the scripted replies,
// the enabled behaviours, and the dispatch of every frame the tool sends.
// Everything runs on the simulator's one I/O thread.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "behaviour.hpp"
#include "frame.hpp"
#include "link.hpp"

namespace tavrin::sim {

using Reporter = std::function<void(const Json&)>;
using Scheduler = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

// Which requests a scripted reply answers; an empty field matches anything.
struct RuleMatch {
  std::optional<Link> link;
  std::optional<std::uint8_t> type;
  std::optional<std::string> app;
  std::optional<std::string> fun;
  std::optional<std::uint8_t> kind;

  bool matches(const Request& request) const;
  // Throws std::invalid_argument on unknown link names.
  static RuleMatch fromJson(const Json& spec);
};

struct Rule {
  RuleMatch match;
  Json action;       // the control command's reply fields
  int remaining;     // -1: for ever
};

class Phone final : public PhoneApi {
 public:
  // Reports larger than this many payload bytes carry no hex.
  static constexpr std::size_t kReportedPayloadLimit = 4 * 1024 * 1024;

  Phone(Reporter reporter, Scheduler scheduler);

  // Connections, from the server.
  void attach(std::shared_ptr<Channel> channel);
  void detach(const Channel& channel, const std::string& reason);
  void received(const std::shared_ptr<Channel>& channel, const Frame& frame);
  void receivedText(const Channel& channel, const std::string& text);

  // Scripting, from the control channel.
  void addRule(Rule rule);
  void clearRules();
  // Throws std::invalid_argument for an unknown behaviour.
  void enable(const std::string& behaviour, const Json& options);
  const HandlerRegistry& registry() const { return registry_; }
  // Throws std::runtime_error when the link has no connection.
  Channel& channel(Link link) const;

  // PhoneApi
  bool connected(Link link) const override;
  void sendFrame(Link link, const Frame& frame, const SendShape& shape = {}) override;
  void sendRaw(Link link, const Bytes& bytes, const SendShape& shape = {}) override;
  void replyFrame(const Request& request, const Frame& frame, const SendShape& shape = {}) override;
  void replyText(const Request& request, const Json& rmsg) override;
  void replyCommand(const Request& request, std::int32_t status, const Bytes& data) override;
  std::uint32_t call(Link link, const Json& request, ReplyCallback onReply) override;
  void after(std::chrono::milliseconds delay, std::function<void()> action) override;
  void closeLink(Link link, std::uint16_t code, const std::string& reason) override;
  void report(const Json& event) override { reporter_(event); }

 private:
  void reportFrame(const Channel& channel, const Frame& frame);
  bool applyRule(const Request& request);
  void replyByAction(const Request& request, const Json& action);

  Reporter reporter_;
  Scheduler scheduler_;
  std::map<Link, std::shared_ptr<Channel>> channels_;
  std::map<Link, std::uint32_t> nextCallId_;
  std::map<std::pair<Link, std::uint32_t>, ReplyCallback> pendingCalls_;
  std::vector<Rule> rules_;
  HandlerRegistry registry_;
};

}  // namespace tavrin::sim
