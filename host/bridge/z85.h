// Z85 (the ZeroMQ Base-85 text form): 4 bytes become 5 characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

// nullopt when the length is not a multiple of 4.
std::optional<std::string> z85Encode(const std::vector<std::uint8_t>& bytes);

// A new per-launch invoke key: 16 random bytes as 20 Z85 characters.
std::string makeInvokeKey();

// Compares in time that depends only on the lengths.
bool constantTimeEquals(const std::string& a, const std::string& b);

}  // namespace tavrin
