/*
 * Turns control-channel lines into actions on the Phone. handleLine parses a line, passes it to
 * run and writes the acknowledgement or the error as one report. run switches on cmd, building
 * bytes through frameFromSpec, buildPayload or fromHex for send, and falls back to behaviour
 * control handlers for names it does not know.
 */
#include "control.hpp"

#include <stdexcept>

namespace tavrin::sim {

Bytes frameFromSpec(const Json& spec) {
  if (!spec.is_object() || !spec.contains("type")) throw std::invalid_argument("a frame needs a \"type\"");
  Frame frame{spec.at("type").get<std::uint8_t>(), spec.value("callId", std::uint32_t{0}), buildPayload(spec)};
  Bytes bytes = encodeFrame(frame);
  // The length field is overwritten after encoding and the body is left as it is, so a frame can
  // claim any length; a 13-byte body given length 100 still sends 17 bytes.
  if (spec.contains("length")) {
    Bytes length;
    putU32(length, spec.at("length").get<std::uint32_t>());
    std::copy(length.begin(), length.end(), bytes.begin());
  }
  return bytes;
}

static Link linkOf(const Json& command) {
  // Commands without a link go to the app link.
  const auto name = command.value("link", std::string("app"));
  const auto link = linkFromName(name);
  if (!link) throw std::invalid_argument("unknown link: " + name);
  return *link;
}

void Control::handleLine(const std::string& line) {
  // Blank lines are ignored without any report.
  if (line.find_first_not_of(" \t\r") == std::string::npos) return;
  // Parsing without exceptions gives a discarded value for bad JSON, which then fails the object
  // check and is reported as an error.
  Json command = Json::parse(line, nullptr, false);
  Json id;
  try {
    if (!command.is_object() || !command.contains("cmd")) throw std::invalid_argument("not a command object: " + line);
    // Read before run so that an error inside run still carries the id.
    id = command.value("id", Json());
    Json ack = run(command);
    if (!id.is_null()) {
      Json event{{"event", "ok"}, {"id", id}};
      // An object ack's members are merged into the ok event, so send adds its byte count.
      if (ack.is_object()) event.update(ack);
      phone_.report(event);
    }
  } catch (const std::exception& e) {
    Json event{{"event", "error"}, {"message", e.what()}};
    if (!id.is_null()) event["id"] = id;
    if (command.is_object() && command.contains("cmd")) event["cmd"] = command["cmd"];
    phone_.report(event);
  }
}

Json Control::run(const Json& command) {
  const auto cmd = command.at("cmd").get<std::string>();
  if (cmd == "send") {
    Bytes bytes;
    if (command.contains("raw")) {
      const Json& raw = command.at("raw");
      // A string raw is hex text; anything else is a payload spec.
      bytes = raw.is_string() ? fromHex(raw.get<std::string>()) : buildPayload(raw);
    } else if (command.contains("frames")) {
      // All frames are joined and handed to a single sendRaw call, so the send shape applies to
      // the joined bytes.
      for (const auto& spec : command.at("frames")) {
        const Bytes frame = frameFromSpec(spec);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
      }
    } else if (command.contains("frame")) {
      bytes = frameFromSpec(command.at("frame"));
    } else {
      throw std::invalid_argument("send needs \"frames\", \"frame\" or \"raw\"");
    }
    phone_.sendRaw(linkOf(command), bytes, shapeFrom(command));
    return {{"bytes", bytes.size()}};
  }
  if (cmd == "text") {
    phone_.channel(linkOf(command)).sendText(command.at("text").get<std::string>());
    return {};
  }
  if (cmd == "reply") {
    Json action = command;
    for (const char* key : {"cmd", "id", "match", "once", "times"}) action.erase(key);
    if (hasPayload(action)) buildPayload(action);  // reject a bad spec now, not at the request
    // once wins over times; with neither given, the rule gets -1.
    const int times = command.value("once", false) ? 1 : command.value("times", -1);
    phone_.addRule(Rule{RuleMatch::fromJson(command.value("match", Json::object())), action, times});
    return {};
  }
  if (cmd == "clearReplies") {
    phone_.clearRules();
    return {};
  }
  if (cmd == "call") {
    const auto callId = phone_.call(linkOf(command), command.at("request"), nullptr);
    return {{"callId", callId}};
  }
  if (cmd == "close") {
    phone_.channel(linkOf(command)).close(command.value("code", std::uint16_t{1000}), command.value("reason", ""));
    return {};
  }
  if (cmd == "abort") {
    phone_.channel(linkOf(command)).abort();
    return {};
  }
  if (cmd == "enable") {
    phone_.enable(command.at("behaviour").get<std::string>(), command.value("options", Json::object()));
    return {};
  }
  if (cmd == "quit") {
    quit_();
    return {};
  }
  // Built-in names are checked first, so a behaviour control command cannot take one of them over.
  if (const auto* handler = phone_.registry().control(cmd)) return (*handler)(command, phone_);
  throw std::invalid_argument("unknown command: " + cmd);
}

}  // namespace tavrin::sim
