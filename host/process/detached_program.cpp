#include "process/detached_program.h"

#include <sys/wait.h>

#include <thread>

#include "process/child_process.h"

namespace tavrin::process {

Expected<void> startDetached(const std::string& program, const std::string& argument) {
  LaunchSpec spec;
  spec.program = program;
  spec.args = {argument};
  spec.captureOutput = false;
  spec.endsWithHost = false;  // a browser the user opened stays open after the tool ends
  auto child = launchChild(spec);
  if (!child) return fail(child.error());
  // Reap it when it ends so no zombie stays behind.
  std::thread([pid = child.value().pid] {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }).detach();
  return {};
}

}  // namespace tavrin::process
