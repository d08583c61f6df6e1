// The host's diagnostics: one line each, for whoever started the tool from a
// terminal. Whatever the host has to say outside the page goes to a Logger.
#pragma once

#include <string>
#include <string_view>

namespace tavrin {

// Threads: write() from any thread; lines never run into each other.
class Logger {
 public:
  virtual ~Logger() = default;
  // One line, without its end of line.
  virtual void write(std::string_view line) = 0;
};

// "<program>: <line>" on standard error, flushed at once.
class StderrLogger final : public Logger {
 public:
  explicit StderrLogger(std::string_view program = "tavrindesk");
  void write(std::string_view line) override;

 private:
  std::string prefix_;
};

// A broken invariant: says why on standard error, as StderrLogger does, and aborts.
[[noreturn]] void abortHost(std::string_view why);

}  // namespace tavrin
