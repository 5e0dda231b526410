// The arguments of the process as UTF-8 texts, without the program's own name.
#pragma once

#include <string>
#include <vector>

namespace histconv {

// On POSIX the arguments main received (UTF-8 as the system passes them). On Windows the
// command line is read as UTF-16 (GetCommandLineW) and split by the usual rules, so that
// names outside the ANSI code page arrive whole; argc and argv are not used there.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace histconv
