// The conversion pipeline: entry point of the histconv tool.
#pragma once

namespace histconv {

// Runs the tool on the process arguments and returns the exit code.
int RunMain(int argc, char** argv);

}  // namespace histconv
