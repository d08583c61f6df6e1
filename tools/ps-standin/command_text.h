// The command texts the stand-in runs, and nothing else: a bare program name
// followed by arguments made of bare words and single-quoted literals (a doubled
// quote inside stands for one), or "Start-Process" and such a command. Every
// argument becomes exactly one argument of the program; nothing in a text is ever
// expanded or run by a shell.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::standin {

struct ParsedCommand {
  bool detached = false;          // Start-Process: start it and do not wait
  std::vector<std::string> argv;  // the program first
};

struct ParseResult {
  bool ok = false;
  ParsedCommand command;
  std::string error;  // why the text is refused
};

ParseResult parseCommandText(std::string_view text);

}  // namespace tavrin::standin
