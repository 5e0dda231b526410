// The conversions between the system's UTF-8 texts and the UTF-16 texts of the wide
// Windows calls, and the path forms those calls take.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace histconv::win {

// UTF-8 to UTF-16; a byte sequence that is not UTF-8 becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view wide);

// The path as the wide file calls take it: UTF-16, and for a path too long for the classic
// limit of 260 characters the full "\\?\" form (which needs "\\" separators and no "." or
// ".." steps, so it is made from the full path name).
std::wstring WidePath(std::string_view utf8);

// The full "\\?\" form of a path whatever its length, for a folder below which longer
// paths are made by appending names.
std::wstring ExtendedPath(std::string_view utf8);

// The Russian description of a Windows error code (GetLastError), in UTF-8.
std::string ErrorText(uint32_t code);

// The errno value that the C runtime gives a Windows error code, which chooses the advice.
int ErrnoFrom(uint32_t code);

}  // namespace histconv::win
