// Building frame payloads and message shapes from the JSON of control commands.
#pragma once

#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

#include "bytes.hpp"

namespace tavrin::sim {

using Json = nlohmann::ordered_json;

// A payload spec is an object with at most one of:
//   "hex": "0a0b"            the bytes
//   "text": "..."            UTF-8 text
//   "json": value            the value's JSON text
//   "size": n, "fill": b     n bytes of b (without "fill": the counter i & 0xff)
//   "code": c                an RMsg {"data", "code", "msg", "t"} from "data", "code", "msg", "t"
// and optionally "status": s, an i32 put in front (a CommandReply).
// Throws std::invalid_argument on a malformed spec.
Bytes buildPayload(const Json& spec);
bool hasPayload(const Json& spec);

// How bytes are cut into WebSocket messages: "split": [n1, n2, ...] gives the sizes
// of the first messages (the rest goes in one more), "chunk": n cuts every n bytes.
struct SendShape {
  std::vector<std::size_t> split;
  std::size_t chunk = 0;
};

SendShape shapeFrom(const Json& spec);
std::vector<Bytes> cutMessages(const Bytes& bytes, const SendShape& shape);

}  // namespace tavrin::sim
