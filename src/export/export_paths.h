// Paths of the export's output files.
#pragma once

#include <string>
#include <string_view>

namespace histconv {

// folder and name with one "/" between them; a folder that already ends with a separator
// gets none, an empty folder none either (the name alone, in the current folder).
std::string JoinFolderAndName(std::string_view folder, std::string_view name);

// Moves a file over another path, replacing a file there. Throws Error.
void MoveFileOver(const std::string& from, const std::string& to);

// The file that a path names after following symbolic links; the path itself when it is
// no link (or the link cannot be followed).
std::string LinkTarget(const std::string& path);

// Whether both paths name one existing file.
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace histconv
