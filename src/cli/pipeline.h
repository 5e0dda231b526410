// The conversion pipeline: entry point of the histconv tool.
#pragma once

#include <string>
#include <vector>

#include "cli/stages.h"
#include "platform/env.h"

namespace histconv {

// Exit code of a failure that no stage handled ("Что-то пошло не так.").
inline constexpr int kGenericFailure = -13;

// Exit code of a conversion that finished although part of the history could not be read:
// the export holds what was stored, and the error output names what was not.
inline constexpr int kPartlyRead = 1;

// Runs one conversion on the arguments (without the program's name) and returns the exit
// code: 0 when the help, the about text or the conversion finished, 1 (kPartlyRead) when it
// finished over a damaged history, else a negative code.
int Main(Env& env, const std::vector<std::string>& args, Stages& stages);

// Runs the tool on the process arguments with the real environment and stages.
int RunMain(int argc, char** argv);

}  // namespace histconv
