// Frames of a device link as the phone sees them: encoder and an incremental reader.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bytes.hpp"

namespace tavrin::sim {

enum FrameType : std::uint8_t {
  kText = 51,
  kRText = 52,
  kCommand = 53,
  kRCommand = 54,
  kPing = 55,
  kPong = 56,
};

inline bool hasCallId(std::uint8_t type) { return type >= kText && type <= kPong; }

struct Frame {
  std::uint8_t type = 0;
  std::uint32_t callId = 0;  // only for types 51..56
  Bytes payload;
};

Bytes encodeFrame(const Frame& frame);

// Cuts a byte stream into frame bodies; input may be split at any byte.
class FrameReader {
 public:
  explicit FrameReader(std::uint32_t maxBody) : maxBody_(maxBody) {}

  void append(std::span<const std::uint8_t> bytes);
  // The next whole frame, if any. Throws std::runtime_error on a broken stream
  // (a length above the limit, or a call frame too short for its call id).
  std::optional<Frame> next();

 private:
  Bytes buffer_;
  std::size_t offset_ = 0;
  std::uint32_t maxBody_;
};

}  // namespace tavrin::sim
