// File primitives of the platform seam: every file that the system reads or writes is
// opened here, so that paths (UTF-8 everywhere in the system) reach the operating system in
// its own form (wide characters and long-path forms on Windows) and the creation and
// replacement rules are the same on every platform.
#pragma once

#include <cstdint>
#include <string>

#include "platform/stdio_file.h"

namespace histconv {

// Opens an existing file for reading (binary); other readers and writers may hold it too.
// Null with errno set when it cannot be opened.
StdioFile OpenFileForRead(const std::string& path);

// Creates a new file for writing (binary); fails with errno EEXIST, and leaves the file
// alone, when one of that name exists.
StdioFile CreateNewFile(const std::string& path);

// Creates a file for writing (binary), or empties the one of that name.
StdioFile CreateOrTruncateFile(const std::string& path);

// Moves the read and write position of an open file to a byte offset from its start (the
// full 64-bit range on every platform). False when it cannot.
bool SeekFile(std::FILE* file, uint64_t offset);

// Asks the system to start writing the given bytes of a file being written out to its disk,
// without waiting for them. A long output written this way as it grows does not have all
// its blocks allocated at once when it later replaces a file by rename (ext4 does that on a
// rename over an existing file). Nothing to do where the system has no such request.
void StartWritingOut(std::FILE* file, uint64_t offset, uint64_t length);

// Moves a file to another path in the same folder tree, replacing a file there (which
// nobody may hold open on Windows). Throws Error.
void MoveFileReplacing(const std::string& from, const std::string& to);

// Removes a file if it can; whether it is gone afterwards.
bool RemoveFileIfPossible(const std::string& path);

// The length of a file in bytes. Throws Error.
uint64_t FileLength(const std::string& path);

// The file that a path names after following symbolic links; the path itself when it is no
// link (or the link cannot be followed).
std::string LinkTarget(const std::string& path);

// Whether both paths name one existing file.
bool IsSameFile(const std::string& a, const std::string& b);

// The path in the form that libraries taking UTF-8 file names (SQLite) pass to the
// operating system: on Windows a long path gets the "\\?\" form; elsewhere unchanged.
std::string LongPathForm(const std::string& path);

// The text of the C library's error number (strerror).
std::string ErrnoText(int err);

}  // namespace histconv
