/*
 * Parses and prints semantic versions of the form "MAJOR.MINOR.PATCH[-pre][+build]". Build
 * metadata is split off at the first "+" before the pre-release is split at the first "-". The
 * core that remains must be three numbers without leading zeros.
 */
#include "config/package_summary.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace tavrin {

namespace {

// Dot-separated identifiers of [0-9A-Za-z-], none empty.
bool validIdentifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  // Using <= lets the last part be checked, including an empty one after a trailing dot; "a."
  // fails on its empty second part.
  while (start <= text.size()) {
    std::size_t end = std::min(text.find('.', start), text.size());
    std::string_view part = text.substr(start, end - start);
    if (part.empty()) return false;
    if (!std::all_of(part.begin(), part.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-'; }))
      return false;
    start = end + 1;
  }
  return true;
}

bool readNumber(std::string_view part, std::uint64_t& value) {
  // "0" is allowed but "01" is not; from_chars also rejects signs and values beyond 64 bits.
  if (part.empty() || (part.size() > 1 && part[0] == '0')) return false;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // Requiring end to reach the part's end rejects trailing characters such as "1x".
  return ec == std::errc() && end == part.data() + part.size();
}

}  // namespace

std::string SemanticVersion::toString() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!preRelease.empty()) out += "-" + preRelease;
  if (!buildMetadata.empty()) out += "+" + buildMetadata;
  return out;
}

Expected<SemanticVersion> parseSemanticVersion(std::string_view text) {
  SemanticVersion version;
  std::string_view core = text;
  // Splitting at "+" first keeps a "-" inside build metadata, as in "1.0.0+build-5", out of the
  // pre-release.
  if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    version.buildMetadata = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (!validIdentifiers(version.buildMetadata))
      return fail("invalid build metadata in version \"" + std::string(text) + "\"");
  }
  // Only the first "-" splits, so "1.0.0-a-b" has pre-release "a-b".
  if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    version.preRelease = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (!validIdentifiers(version.preRelease))
      return fail("invalid pre-release in version \"" + std::string(text) + "\"");
  }
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Empty parts are kept here and rejected by readNumber, so "1..2" and "" fail.
  while (start <= core.size()) {
    std::size_t end = std::min(core.find('.', start), core.size());
    parts.push_back(core.substr(start, end - start));
    start = end + 1;
  }
  if (parts.size() != 3 || !readNumber(parts[0], version.major) || !readNumber(parts[1], version.minor) ||
      !readNumber(parts[2], version.patch))
    return fail("invalid version \"" + std::string(text) + "\": expected MAJOR.MINOR.PATCH");
  return version;
}

}  // namespace tavrin
