/*
 * Encodes bytes as Z85 in groups of four and builds per-launch invoke keys from 16 random bytes.
 * It also compares strings without stopping at the first difference.
 */
#include "bridge/z85.h"

#include "bridge/random.h"

namespace tavrin {

namespace {
constexpr char kAlphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}

std::optional<std::string> z85Encode(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    // Each group is read as a big-endian 32-bit number.
    std::uint32_t v = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                      (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char group[5];
    // Digits are written from the last position back, so the most significant base-85 digit comes
    // first; 0xFFFFFFFF gives "%nSc0".
    for (int k = 4; k >= 0; --k) {
      group[k] = kAlphabet[v % 85];
      v /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

std::string makeInvokeKey() {
  std::vector<std::uint8_t> raw(16);
  secureRandom(raw.data(), raw.size());
  // 16 is a multiple of 4, so the optional always holds a value, 20 characters long.
  return *z85Encode(raw);
}

bool constantTimeEquals(const std::string& a, const std::string& b) {
  const std::size_t n = a.size() > b.size() ? a.size() : b.size();
  // The length flag is needed because the shorter string is padded with zero bytes; without it "a"
  // and "a\0" would compare equal.
  unsigned diff = a.size() == b.size() ? 0u : 1u;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

}  // namespace tavrin
