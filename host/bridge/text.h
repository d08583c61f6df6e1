// Small text helpers of the bridge.
#pragma once

#include <string>
#include <string_view>

namespace tavrin {

// Every byte outside A-Z a-z 0-9 "-_.~" as %XX.
std::string percentEncode(std::string_view text);
bool isValidUtf8(std::string_view text);
std::string toLower(std::string_view text);
std::string trim(std::string_view text);

}  // namespace tavrin
