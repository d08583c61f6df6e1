/*
 * Little-endian integer packing and hex text conversion for the simulator's byte buffers.
 */
#include "bytes.hpp"

#include <stdexcept>

namespace tavrin::sim {

void putU32(Bytes& out, std::uint32_t value) {
  // Lowest byte first: 0x01020304 appends 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putI32(Bytes& out, std::int32_t value) { putU32(out, static_cast<std::uint32_t>(value)); }

std::uint32_t getU32(std::span<const std::uint8_t> in, std::size_t at) {
  // The bounds check makes a truncated buffer throw instead of reading past its end.
  if (in.size() < at + 4) throw std::out_of_range("u32 past the end of the bytes");
  return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
         static_cast<std::uint32_t>(in[at + 2]) << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}

std::string toHex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

static int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Space, newline and tab are skipped even between the two digits of a byte, so "0 d" gives 0x0d;
// any other character, carriage return included, throws.
Bytes fromHex(std::string_view text) {
  Bytes out;
  // The first digit of the pending byte, or -1 when no digit is pending.
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\t') continue;
    int d = hexDigit(c);
    if (d < 0) throw std::invalid_argument(std::string("not a hex digit: '") + c + "'");
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<std::uint8_t>(high << 4 | d));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("hex text has an odd number of digits");
  return out;
}

}  // namespace tavrin::sim
