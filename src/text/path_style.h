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

// Whether a file name (no folder part) names a device here rather than a file. On Windows
// (10 and older) that is a name whose part before its first dot, without the blanks at its
// end, is CON, PRN, AUX, NUL, CONIN$, CONOUT$, or COM or LPT with a digit (0-9, or a
// superscript 1, 2 or 3), in any letter case: "NUL", "nul.xml", "COM1 .a.b", "LPT1...". On
// POSIX no name is one: such names are ordinary files there.
bool IsDeviceName(std::string_view fileName);

}  // namespace histconv
