// Path texts. "/" and "\\" both separate folders; a drive colon ends a folder part too.
// Paths that the system composes itself use the platform's separator (kPathSeparator:
// "/", or "\\" on Windows).
#pragma once

#include <string>
#include <string_view>

namespace histconv {

bool IsSeparator(char c);   // "/" or "\\"

// The text after the last "/", "\\" or ":".
std::string FileNamePart(std::string_view path);

// The text before the last "/" or "\\"; a root keeps its separator ("/" for "/a.his",
// "C:\\" for "C:\\a.his"). Empty when the path has no separator.
std::string FolderPart(std::string_view path);

// The file name's extension from its last "." on, dot included; empty when the name has
// no "." or ends with it.
std::string ExtensionOf(std::string_view path);

// The file name without its extension (from its last "." on).
std::string StemOf(std::string_view path);

// Replaces the file name's extension (from its last "." on) by ext, or appends ext.
std::string ChangeExtension(std::string_view path, std::string_view ext);

// Whether the path is a root alone: a separator, or a drive with one ("C:\\").
bool IsRootAlone(std::string_view path);

// Whether the path holds none of "/", "\\" and ":".
bool IsBareName(std::string_view path);

// folder and name with one separator between them; a folder that already ends with one
// gets none, an empty folder none either (the name alone, in the current folder).
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace histconv
