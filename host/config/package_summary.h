// The host's package identity: what "plugin:app|version" answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/expected.h"

namespace tavrin {

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string preRelease;
  std::string buildMetadata;

  [[nodiscard]] std::string toString() const;
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]"; anything else fails with the reason.
[[nodiscard]] Expected<SemanticVersion> parseSemanticVersion(std::string_view text);

struct PackageSummary {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string unitName;
};

}  // namespace tavrin
