// The conversion pipeline: entry point of the histconv tool.
#pragma once

#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "cli/stages.h"
#include "platform/env.h"

namespace histconv {

// Runs one conversion on the arguments (without the program's name) and returns the exit
// code: 0 when the help, the about text or the conversion finished, 1 (kPartlyRead) when it
// finished over a damaged history, else a negative code.
int Main(Env& env, const std::vector<std::string>& args, Stages& stages);

// Runs the tool on the process arguments with the real environment and stages.
int RunMain(int argc, char** argv);

}  // namespace histconv
