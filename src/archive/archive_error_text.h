// The Russian description of a failure that libarchive reports, chosen by its error code:
// what a cause line says after the archive's path, which the caller adds itself (on
// Windows, libarchive's own messages may hold "?" for each letter of a Cyrillic path).
#pragma once

#include <string>

struct archive;

namespace histconv {

// What the reader was doing: opening the file (where a format nobody recognises fails) or
// reading its entries (where a recognised format that breaks off is damage).
enum class ArchiveStep { kOpening, kReading };

// libarchive's last failure on a reader. Its own text follows in parentheses only where it
// tells more than the code: for damage, what was damaged; never for a system error, whose
// text names the path.
std::string ArchiveErrorText(archive* a, ArchiveStep step);

// What the user does about that failure of the archive at path: take a history archive for a
// file that is none, copy a damaged one anew, or what the system's failure asks.
std::string ArchiveErrorAdvice(archive* a, ArchiveStep step, const std::string& path);

}  // namespace histconv
