// Starting a program by argument vector in a process group of its own, with its
// output on pipes that only the host holds. No shell lies in between. A child
// that ends with the host gets SIGKILL when the host process dies, however it dies.
// Threading: any thread.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "text/expected.h"

namespace tavrin::process {

struct LaunchSpec {
  std::string program;             // a path, or a name looked up on PATH
  std::vector<std::string> args;   // without the program itself
  std::optional<std::string> cwd;
  enum class Env { Inherit, Clear, Add } envMode = Env::Inherit;
  std::map<std::string, std::string> env;
  bool pipeStdin = false;          // false: standard input reads nothing
  bool captureOutput = true;       // false: output goes to /dev/null
  bool endsWithHost = true;        // false: it may outlive the host (a program the user opened)
};

struct LaunchedChild {
  pid_t pid = -1;  // also the id of its process group
  int stdinFd = -1;
  int stdoutFd = -1;  // -1 without captureOutput
  int stderrFd = -1;
};

// The system's text when the program cannot be started ("No such file or directory (os error 2)");
// a program name, argument, folder or environment entry holding a NUL byte is refused.
Expected<LaunchedChild> launchChild(const LaunchSpec& spec);

// The host ignores SIGPIPE so that writing to a finished child fails instead of
// ending the host; children get the default back.
void ignoreBrokenPipes();

// Where a program name leads on PATH; nothing when it is not there.
std::optional<std::string> findOnPath(const std::string& name);

}  // namespace tavrin::process
