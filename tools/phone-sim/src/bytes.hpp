// Byte helpers shared by the simulator: little-endian integers and hex text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::sim {

using Bytes = std::vector<std::uint8_t>;

void putU32(Bytes& out, std::uint32_t value);
void putI32(Bytes& out, std::int32_t value);
std::uint32_t getU32(std::span<const std::uint8_t> in, std::size_t at);

std::string toHex(std::span<const std::uint8_t> bytes);
// Throws std::invalid_argument on odd length or a non-hex digit; spaces are ignored.
Bytes fromHex(std::string_view text);

inline Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string toText(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace tavrin::sim
