// Starting a program the user asked for (a browser, a mail program) with one
// argument, detached from the host: it outlives the tool and is reaped when it
// ends. No shell lies in between. Threading: any thread; it does not wait.
#pragma once

#include <string>

#include "text/expected.h"

namespace tavrin::process {

// The system's text when the program cannot be started (see launchChild).
Expected<void> startDetached(const std::string& program, const std::string& argument);

}  // namespace tavrin::process
