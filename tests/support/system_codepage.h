// The operating system's own windows-1251 converter, as the reference for the system's
// table: iconv on POSIX, MultiByteToWideChar on Windows.
#pragma once

#include <optional>

namespace histconv::testing {

// The code point that the system's converter gives for a windows-1251 byte; absent when it
// gives none (the byte 0x98 under iconv; Windows maps that byte to U+0098).
std::optional<char32_t> SystemCp1251CodePoint(unsigned char byte);

}  // namespace histconv::testing
