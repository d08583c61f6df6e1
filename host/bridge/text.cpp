/*
 * Lowercases text byte by byte and trims spaces and tabs from both ends.
 */
#include "bridge/text.h"

#include <cctype>

namespace tavrin {

std::string toLower(std::string_view text) {
  std::string out(text);
  // The unsigned char cast keeps bytes above 127 out of the negative range std::tolower does not
  // accept.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trim(std::string_view text) {
  const auto b = text.find_first_not_of(" \t");
  // Empty or all-blank input returns an empty string.
  if (b == std::string_view::npos) return {};
  const auto e = text.find_last_not_of(" \t");
  return std::string(text.substr(b, e - b + 1));
}

}  // namespace tavrin
