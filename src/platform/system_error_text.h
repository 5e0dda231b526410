// Russian descriptions of the failures the system reports, chosen by their codes: what a
// cause line says after the operation and its path. A C runtime code not listed here is named
// by its number; for a Windows code not listed, the system's own text is added.
#pragma once

#include <cstdint>
#include <string>

namespace histconv {

// An errno value of the C runtime (fopen, fwrite, mkdir, ...), on either platform.
std::string ErrnoText(int err);

// A code as the system calls leave it: errno on POSIX, GetLastError() on Windows (what
// SQLite's sqlite3_system_errno hands on).
std::string SystemErrorText(int64_t code);

}  // namespace histconv
