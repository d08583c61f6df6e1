/*
 * Reads shell scope entries from configuration values and checks a page's program name and
 * arguments against them. findProgram picks the entry by its name. programArguments then builds
 * the argument list actually passed: either the page's texts as given, or one slot per rule, where
 * fixed texts come from the entry and regex-checked texts come from the page.
 */
#include "shell/program_scope.h"

#include <regex>

#include "text/system_text.h"

namespace tavrin::services::shell {

std::optional<ShellScopeEntry> ShellScopeEntry::fromScopeValue(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto name = value.find("name");
  auto cmd = value.find("cmd");
  if (name == value.end() || !name->is_string()) return std::nullopt;
  ShellScopeEntry entry;
  entry.name = name->get<std::string>();
  if (cmd != value.end() && cmd->is_string()) entry.cmd = cmd->get<std::string>();
  // args is copied whatever its type; programArguments later refuses a value that is neither a
  // boolean nor a list.
  if (auto args = value.find("args"); args != value.end()) entry.args = nlohmann::ordered_json(*args);
  if (auto sidecar = value.find("sidecar"); sidecar != value.end() && sidecar->is_boolean()) {
    entry.sidecar = sidecar->get<bool>();
  }
  return entry;
}

Expected<ShellScopeEntry> findProgram(const std::vector<ShellScopeEntry>& entries, const std::string& program) {
  for (const auto& entry : entries) {
    if (entry.name == program) return entry;
  }
  return fail("program not allowed on the configured shell scope: " + program);
}

Expected<std::vector<std::string>> programArguments(const ShellScopeEntry& entry,
                                                    const nlohmann::ordered_json& args) {
  std::vector<std::string> given;
  if (args.is_string()) {
    given.push_back(args.get<std::string>());
  } else if (args.is_array()) {
    for (const auto& a : args) {
      if (!a.is_string()) return fail("every program argument must be a string");
      given.push_back(a.get<std::string>());
    }
  } else if (!args.is_null()) {
    return fail("program arguments must be a string or a list of strings");
  }
  // NUL bytes are refused before any rule applies, even for entries that allow any argument.
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (holdsNul(given[i])) return fail(nulRefusal("the argument at position " + std::to_string(i)));
  }
  if (entry.args.is_boolean()) {
    if (entry.args.get<bool>() || given.empty()) return given;
    return fail("the program " + entry.name + " takes no arguments");
  }
  if (!entry.args.is_array()) return fail("the scope entry " + entry.name + " has no argument rule");
  const auto& rules = entry.args;
  // Positions line up with rules. For example, rules ["-x", {validator: "\\d+"}] with given ["a",
  // "42"]: position 0 passes "-x" and ignores "a", and position 1 checks "42".
  if (given.size() > rules.size()) return fail("too many arguments for the program " + entry.name);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const auto& rule = rules[i];
    if (rule.is_string()) {
      out.push_back(rule.get<std::string>());  // a fixed argument is always passed as written
      continue;
    }
    const auto validator = rule.value("validator", std::string());
    // A rule without a validator key uses an empty pattern, which regex_match accepts only for an
    // empty argument.
    if (i >= given.size()) return fail("missing argument at position " + std::to_string(i));
    if (!std::regex_match(given[i], std::regex(validator))) {
      return fail("Scoped command argument at position " + std::to_string(i) +
                  " was found, but failed regex validation " + validator);
    }
    out.push_back(given[i]);
  }
  return out;
}

}  // namespace tavrin::services::shell
