// How paths are written on this platform: the separator that the system puts between a
// folder and a name, and the characters that a path cannot hold. Both "/" and "\\"
// separate everywhere when a path is read. The build compiles path_style_posix.cc or
// path_style_windows.cc.
#pragma once

#include <string_view>

namespace histconv {

// "/", or "\\" on Windows.
extern const char kPathSeparator;

// Whether the path holds a character that paths cannot hold here: a double quote, "<", ">",
// "|" or a control character everywhere; on Windows also "*", "?" and a ":" other than the
// one of a drive ("C:"), a "\\\\?\\" or "\\\\.\\" prefix being allowed in front.
bool HasForbiddenPathCharacter(std::string_view path);

// Whether the character is one that a path cannot hold on any platform.
bool IsForbiddenEverywhere(char c);

}  // namespace histconv
