/*
 * Encodes frames as a four-byte little-endian length, a type byte, a call id for types 51..56 and
 * then the payload, and cuts an incoming byte stream back into such frames. FrameReader keeps
 * unread bytes in buffer_, with offset_ marking how many are consumed; append adds bytes, and next
 * must be called until it yields nothing to drain every complete frame.
 */
#include "frame.hpp"

#include <stdexcept>
#include <string>

namespace tavrin::sim {

Bytes encodeFrame(const Frame& frame) {
  const bool withId = hasCallId(frame.type);
  Bytes out;
  out.reserve(9 + frame.payload.size());
  // The length counts the type byte and call id: a 10-byte payload of type 52 gives 15, and a type
  // outside 51..56 gives 11.
  putU32(out, static_cast<std::uint32_t>(frame.payload.size() + (withId ? 5 : 1)));
  out.push_back(frame.type);
  if (withId) putU32(out, frame.callId);
  out.insert(out.end(), frame.payload.begin(), frame.payload.end());
  return out;
}

void FrameReader::append(std::span<const std::uint8_t> bytes) {
  // When everything has been read, it starts over instead of appending behind consumed bytes.
  if (offset_ > 0 && offset_ == buffer_.size()) {
    buffer_.clear();
    offset_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<Frame> FrameReader::next() {
  for (;;) {
    const std::span<const std::uint8_t> rest(buffer_.data() + offset_, buffer_.size() - offset_);
    if (rest.size() < 4) break;
    const std::uint32_t length = getU32(rest, 0);
    // Checked before the body is complete, so an oversized length fails as soon as its four bytes
    // arrive.
    if (length > maxBody_) throw std::runtime_error("frame length " + std::to_string(length) + " above the limit");
    if (rest.size() < 4 + static_cast<std::size_t>(length)) break;
    offset_ += 4 + length;
    // A zero length is skipped without producing a frame.
    if (length == 0) continue;
    const auto body = rest.subspan(4, length);
    Frame frame;
    frame.type = body[0];
    std::size_t head = 1;
    if (hasCallId(frame.type)) {
      if (body.size() < 5) throw std::runtime_error("frame of type " + std::to_string(frame.type) + " too short");
      frame.callId = getU32(body, 1);
      head = 5;
    }
    frame.payload.assign(body.begin() + static_cast<std::ptrdiff_t>(head), body.end());
    return frame;
  }
  // Keep the buffer from growing with consumed bytes.
  if (offset_ > 0 && offset_ * 2 > buffer_.size()) {
    // Compacts only once consumed bytes exceed half the buffer, so each erase moves less than half
    // of it.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(offset_));
    offset_ = 0;
  }
  return std::nullopt;
}

}  // namespace tavrin::sim
