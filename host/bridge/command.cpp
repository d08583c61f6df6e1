/*
 * Splits "plugin:<service>|<command>" at the first bar; without a bar, the rest is the service and
 * the command is empty.
 */
#include "bridge/command.h"

namespace tavrin {

CommandName splitCommand(const std::string& cmd) {
  static constexpr std::string_view kPrefix = "plugin:";
  if (cmd.rfind(kPrefix, 0) != 0) return {};
  const std::string rest = cmd.substr(kPrefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string::npos) return {true, rest, ""};
  return {true, rest.substr(0, bar), rest.substr(bar + 1)};
}

}  // namespace tavrin
