/*
 * Hands the process arguments to processMain and returns its exit code.
 */
#include "app/process_main.h"

int main(int argc, char** argv) { return tavrin::processMain(argc, argv); }
