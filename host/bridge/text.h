// Small text helpers of the bridge.
#pragma once

#include <string>
#include <string_view>

namespace tavrin {

std::string toLower(std::string_view text);
std::string trim(std::string_view text);

}  // namespace tavrin
