// Paths of the export's output files.
#pragma once

#include <string>

namespace histconv {

// Moves a file over another path, replacing a file there. Throws Error.
void MoveFileOver(const std::string& from, const std::string& to);

// The file that a path names after following symbolic links; the path itself when it is
// no link (or the link cannot be followed).
std::string LinkTarget(const std::string& path);

// Whether both paths name one existing file.
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace histconv
