// The process entry: processMain -> hostMain -> run.
#pragma once

namespace tavrin {

// Builds and runs the application; answers the process exit code.
int run();
int hostMain();
int processMain(int argc, char** argv);

}  // namespace tavrin
