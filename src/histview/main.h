// The entry point of histview: histview [--port N] [--no-browser] SOURCE
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"

namespace histconv::view {

// Runs the viewer on the arguments (without the program's name) until it is told to end;
// 0 after a clean end, 2 for a command line it cannot read, 1 when the source cannot be
// shown or the server cannot start. onReady, when given, receives the address once the
// server listens (tests stop the viewer through its "close" request).
int Main(Env& env, const std::vector<std::string>& args);

int RunMain(int argc, char** argv);

}  // namespace histconv::view
