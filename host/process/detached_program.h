// Starting a program the user asked for (a browser, a mail program) with one
// argument, detached from the host: it outlives the tool and is reaped by the
// starter when it ends. No shell lies in between. Threading: any thread; it does
// not wait for the program.
#pragma once

#include <string>

#include "process/child_process.h"
#include "text/expected.h"

namespace tavrin::process {

// The system's text when the program cannot be started (see launchChild).
Expected<void> startDetached(ChildStarter& starter, const std::string& program, const std::string& argument);

}  // namespace tavrin::process
