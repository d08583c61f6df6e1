#include "log/logger.h"

#include <cstdio>
#include <cstdlib>

namespace tavrin {

StderrLogger::StderrLogger(std::string_view program) : prefix_(std::string(program) + ": ") {}

void StderrLogger::write(std::string_view line) {
  // One call per line: stdio locks the stream for it, so threads do not interleave.
  const std::string text = prefix_ + std::string(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void abortHost(std::string_view why) {
  StderrLogger().write(why);
  std::abort();
}

}  // namespace tavrin
