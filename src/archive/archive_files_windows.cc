#include "archive/archive_files.h"

#include <archive.h>
#include <archive_entry.h>

#include "platform/wide_text_windows.h"

namespace histconv {

int OpenArchiveFile(archive* reader, const std::string& path, size_t blockSize) {
  return archive_read_open_filename_w(reader, win::WidePath(path).c_str(), blockSize);
}

int CreateArchiveFile(archive* writer, const std::string& path) {
  return archive_write_open_filename_w(writer, win::WidePath(path).c_str());
}

// Names are taken in their wide form, which libarchive keeps as read from the archive.
ArchiveNamesScope::ArchiveNamesScope() = default;
ArchiveNamesScope::~ArchiveNamesScope() = default;

std::optional<std::string> ArchiveNamesScope::EntryPath(archive_entry* entry) const {
  const wchar_t* wide = archive_entry_pathname_w(entry);
  if (wide != nullptr) return win::Narrow(wide);
  const char* utf8 = archive_entry_pathname_utf8(entry);
  if (utf8 != nullptr) return std::string(utf8);
  return std::nullopt;
}

void SetEntryPath(archive_entry* entry, const std::string& utf8) {
  archive_entry_copy_pathname_w(entry, win::Widen(utf8).c_str());
}

}  // namespace histconv
