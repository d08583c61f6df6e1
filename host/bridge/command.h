// One command as the host receives it, and its answer.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "bridge/json.h"

namespace tavrin {

using Bytes = std::vector<std::uint8_t>;

// Named arguments (an object; {} for an empty body) or raw bytes.
using Payload = std::variant<Json, Bytes>;

struct CommandRequest {
  std::string cmd;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  Payload payload = Json::object();
  Json options = Json::object();
  std::string invokeKey;
  std::string origin;                          // the calling page's origin or address
  std::map<std::string, std::string> headers;  // lower-case names
};

// A success (JSON or raw bytes) or an error (a JSON value, in practice a text).
struct Answer {
  enum class Kind { Value, Raw, Error };
  Kind kind = Kind::Value;
  Json json;   // Value and Error
  Bytes bytes; // Raw

  static Answer ok(Json v) { return Answer{Kind::Value, std::move(v), {}}; }
  static Answer raw(Bytes b) { return Answer{Kind::Raw, nullptr, std::move(b)}; }
  static Answer error(Json v) { return Answer{Kind::Error, std::move(v), {}}; }
  [[nodiscard]] bool isError() const { return kind == Kind::Error; }
};

// Splits "plugin:<service>|<command>"; {"", ""} without the prefix.
struct CommandName {
  bool isPlugin = false;
  std::string service;
  std::string command;
};
CommandName splitCommand(const std::string& cmd);

}  // namespace tavrin
