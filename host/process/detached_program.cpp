#include "process/detached_program.h"

namespace tavrin::process {

Expected<void> startDetached(ChildStarter& starter, const std::string& program, const std::string& argument) {
  LaunchSpec spec;
  spec.program = program;
  spec.args = {argument};
  spec.captureOutput = false;
  spec.endsWithHost = false;  // a browser the user opened stays open after the tool ends
  auto child = launchChild(starter, spec);
  if (!child) return fail(child.error());
  starter.reapWhenEnded(child.value().pid);  // so no zombie stays behind
  return {};
}

}  // namespace tavrin::process
