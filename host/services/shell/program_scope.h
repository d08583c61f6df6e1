// Which programs a page may start: the entries of the shell scope, looked up by the
// name the page sends, with their argument rules.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "text/expected.h"

namespace tavrin::services::shell {

struct ShellScopeEntry {
  std::string name;                 // what the page sends ("exec-ps")
  std::string cmd;                  // the program to run
  nlohmann::ordered_json args = false;  // true: any; false: none; a list: fixed texts or {validator}
  bool sidecar = false;

  // From a scope value {name, cmd, args, sidecar}; nothing for another shape.
  static std::optional<ShellScopeEntry> fromScopeValue(const nlohmann::json& value);
};

// The first entry of `entries` named `program`.
Expected<ShellScopeEntry> findProgram(const std::vector<ShellScopeEntry>& entries, const std::string& program);

// The page's `args` (absent, one text or a list of texts) checked against the entry.
Expected<std::vector<std::string>> programArguments(const ShellScopeEntry& entry,
                                                    const nlohmann::ordered_json& args);

}  // namespace tavrin::services::shell
