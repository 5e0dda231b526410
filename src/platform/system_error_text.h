// Russian descriptions of the failures the system reports, chosen by their codes: what a
// cause line says after the operation and its path. The system's own text (English on most
// machines, and in the ANSI code page on some) is added only for a code not listed here.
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
