// Reading the entries of a permission scope.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/permission_manifest.h"

namespace tavrin::services {

// The text member `key` of every map entry that has one ({path: …}, {url: …}).
inline std::vector<std::string> scopeTexts(const std::optional<std::vector<ScopeValue>>& values, const char* key) {
  std::vector<std::string> out;
  if (!values) return out;
  for (const auto& v : *values) {
    if (v.is_object() && v.contains(key) && v[key].is_string()) out.push_back(v[key].get<std::string>());
  }
  return out;
}

}  // namespace tavrin::services
