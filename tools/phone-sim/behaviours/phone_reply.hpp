// Small helpers shared by the phone-side behaviours: RMsg replies, request data,
// and fixture files named in a behaviour's options.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "behaviour.hpp"

namespace tavrin::sim {

inline Json okReply(Json data) { return Json{{"data", std::move(data)}, {"code", 200}, {"msg", ""}, {"t", 0}}; }

inline Json errorReply(int code, const std::string& msg) {
  return Json{{"data", ""}, {"code", code}, {"msg", msg}, {"t", 0}};
}

// Replies only when the tool waits for one (call id other than 0).
inline void answer(const Request& request, PhoneApi& phone, const Json& rmsg) {
  if (request.frame.callId != 0) phone.replyText(request, rmsg);
}

// A request the phone cannot read (a field of the wrong type) gets -1006 with the
// reason, as a phone answers it, instead of breaking the link.
inline FrameHandler guarded(FrameHandler handler) {
  return [handler = std::move(handler)](const Request& request, PhoneApi& phone) {
    try {
      return handler(request, phone);
    } catch (const std::exception& e) {
      if (request.frame.callId == 0) return true;
      if (request.frame.type == kCommand) {
        phone.replyCommand(request, -1006, toBytes(e.what()));
      } else {
        phone.replyText(request, errorReply(-1006, e.what()));
      }
      return true;
    }
  };
}

inline Json requestData(const Request& request) {
  Json body = request.json();
  if (body.is_object() && body.contains("data")) return body["data"];
  return Json::object();
}

// An option that is either the value itself (key) or a JSON file holding it (key + "File").
inline Json fixtureOption(const Json& options, const std::string& key, Json fallback) {
  if (options.contains(key)) return options.at(key);
  const std::string fileKey = key + "File";
  if (!options.contains(fileKey)) return fallback;
  const std::string path = options.at(fileKey).get<std::string>();
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open fixture " + path);
  std::stringstream text;
  text << in.rdbuf();
  Json value = Json::parse(text.str(), nullptr, false);
  if (value.is_discarded()) throw std::runtime_error("fixture is not JSON: " + path);
  return value;
}

}  // namespace tavrin::sim
