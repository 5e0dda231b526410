// The entry point of histview: histview [--port N] [--no-browser] SOURCE
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"

namespace histconv::view {

// Runs the viewer on the arguments (without the program's name), options in any order,
// until it is told to end (an interrupt through env, or the page's "close" request); 0 after
// a clean end or --help, 2 for a command line it cannot read, 1 when the source cannot be
// shown or the server cannot start. The first line of its output is the page's address.
int Main(Env& env, const std::vector<std::string>& args);

int RunMain(int argc, char** argv);

}  // namespace histconv::view
