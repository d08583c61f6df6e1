/*
 * Turns a control command's payload spec into bytes and cuts bytes into the message sizes the
 * WebSocket writer sends. buildPayload takes the body from the first of hex, text, json, size or
 * code that is present, then puts an i32 status in front when one is given. cutMessages serves the
 * split sizes first and then chunks.
 */
#include "payload.hpp"

#include <algorithm>
#include <stdexcept>

namespace tavrin::sim {

bool hasPayload(const Json& spec) {
  return spec.contains("hex") || spec.contains("text") || spec.contains("json") || spec.contains("size") ||
         spec.contains("code") || spec.contains("status");
}

static Bytes bodyOf(const Json& spec) {
  // Keys are tested in this order, so a spec with several uses the first; a spec with only
  // "status" gets an empty body.
  if (spec.contains("hex")) return fromHex(spec.at("hex").get<std::string>());
  if (spec.contains("text")) return toBytes(spec.at("text").get<std::string>());
  if (spec.contains("json")) return toBytes(spec.at("json").dump());
  if (spec.contains("size")) {
    const auto size = spec.at("size").get<std::size_t>();
    Bytes out(size);
    if (spec.contains("fill")) {
      std::fill(out.begin(), out.end(), spec.at("fill").get<std::uint8_t>());
    } else {
      // Without "fill", byte i is i & 0xff, so 300 bytes run 0 to 255 and then 0 to 43.
      for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(i & 0xff);
    }
    return out;
  }
  if (spec.contains("code")) {
    Json rmsg;
    rmsg["data"] = spec.value("data", Json());
    rmsg["code"] = spec.at("code");
    // Missing fields default to null data, an empty msg and t 0, in that key order with code.
    rmsg["msg"] = spec.value("msg", "");
    rmsg["t"] = spec.value("t", 0);
    return toBytes(rmsg.dump());
  }
  return {};
}

Bytes buildPayload(const Json& spec) {
  if (!spec.is_object()) throw std::invalid_argument("payload spec must be an object");
  try {
    Bytes body = bodyOf(spec);
    if (!spec.contains("status")) return body;
    Bytes out;
    out.reserve(4 + body.size());
    putI32(out, spec.at("status").get<std::int32_t>());
    out.insert(out.end(), body.begin(), body.end());
    return out;
  } catch (const nlohmann::json::exception& e) {
    throw std::invalid_argument(std::string("bad payload spec: ") + e.what());
  }
}

SendShape shapeFrom(const Json& spec) {
  SendShape shape;
  // Wrong types here throw the JSON library's own exception, unconverted.
  if (spec.contains("split")) shape.split = spec.at("split").get<std::vector<std::size_t>>();
  if (spec.contains("chunk")) shape.chunk = spec.at("chunk").get<std::size_t>();
  return shape;
}

std::vector<Bytes> cutMessages(const Bytes& bytes, const SendShape& shape) {
  std::vector<Bytes> out;
  std::size_t at = 0;
  auto take = [&](std::size_t n) {
    // Each size is clamped to what is left, and a 0 gives an empty message. Example: 10 bytes with
    // split [3,0,4] and chunk 2 give messages of 3, 0, 4, 2 and 1 bytes.
    n = std::min(n, bytes.size() - at);
    out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  };
  for (auto n : shape.split) {
    if (at == bytes.size()) break;
    take(n);
  }
  while (at < bytes.size()) take(shape.chunk > 0 ? shape.chunk : bytes.size() - at);
  // Empty input still yields one empty message.
  if (out.empty()) out.emplace_back();
  return out;
}

}  // namespace tavrin::sim
