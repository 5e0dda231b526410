// libarchive's file names on this platform: opening an archive by path and reading entry
// names as UTF-8 (wide calls on Windows; the character set of a UTF-8 locale elsewhere).
#pragma once

#include <optional>
#include <string>

struct archive;
struct archive_entry;

namespace histconv {

// Opens an archive reader on the file at path. Returns libarchive's result code.
int OpenArchiveFile(archive* reader, const std::string& path, size_t blockSize);

// Opens an archive writer onto the file at path. Returns libarchive's result code.
int CreateArchiveFile(archive* writer, const std::string& path);

// While one exists, entry names read on this thread come out as UTF-8: 7z names (and zip
// names marked UTF-8) are converted through the character set of the locale, under which
// every name outside ASCII would fail in a program that never set one.
class ArchiveNamesScope {
 public:
  ArchiveNamesScope();
  ~ArchiveNamesScope();
  ArchiveNamesScope(const ArchiveNamesScope&) = delete;
  ArchiveNamesScope& operator=(const ArchiveNamesScope&) = delete;

  // The path of an entry as UTF-8; absent when it has none that can be told.
  std::optional<std::string> EntryPath(archive_entry* entry) const;

 private:
  void* previous_ = nullptr;
  void* utf8_ = nullptr;
};

// Sets the path of an entry that will be written from a UTF-8 text.
void SetEntryPath(archive_entry* entry, const std::string& utf8);

}  // namespace histconv
