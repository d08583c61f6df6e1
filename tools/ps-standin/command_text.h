// The command texts the stand-in runs, and nothing else: the npm, apk-packer and
// Start-Process forms the project manager builds. A value is a single-quoted
// literal (any of ' and U+2018-U+201B opens and closes it; two in a row stand for
// the second); Start-Process also takes bare words and double-quoted texts without
// "$", backtick or quotes. Every value becomes exactly one argument of the program;
// nothing in a text is ever expanded or run by a shell.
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
