// The arguments of the process as UTF-8 texts, without the program's own name.
#pragma once

#include <string>
#include <vector>

namespace histconv {

// On POSIX the arguments main received (UTF-8 as the system passes them). On Windows the
// command line is read as UTF-16 (GetCommandLineW) and split by the usual rules, so that
// names outside the ANSI code page arrive whole; argc and argv are not used there.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The command line that hands the arguments (the program's own name first) to a Windows
// program whole: as CommandLineToArgvW and the C runtime split it, blanks, tabs, quotes and
// backslashes included. An argument that needs no quoting is left as it is.
std::string WindowsCommandLine(const std::vector<std::string>& arguments);

}  // namespace histconv
