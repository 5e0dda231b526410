#include "archive/archive_files.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

namespace histconv {

int OpenArchiveFile(archive* reader, const std::string& path, size_t blockSize) {
  return archive_read_open_filename(reader, path.c_str(), blockSize);
}

int CreateArchiveFile(archive* writer, const std::string& path) {
  return archive_write_open_filename(writer, path.c_str());
}

ArchiveNamesScope::ArchiveNamesScope()
    : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
  if (utf8_ != nullptr) previous_ = uselocale(static_cast<locale_t>(utf8_));
}

ArchiveNamesScope::~ArchiveNamesScope() {
  if (utf8_ == nullptr) return;
  uselocale(static_cast<locale_t>(previous_));
  freelocale(static_cast<locale_t>(utf8_));
}

std::optional<std::string> ArchiveNamesScope::EntryPath(archive_entry* entry) const {
  const char* utf8 = archive_entry_pathname_utf8(entry);
  if (utf8 == nullptr) utf8 = archive_entry_pathname(entry);
  if (utf8 == nullptr) return std::nullopt;
  return std::string(utf8);
}

void SetEntryPath(archive_entry* entry, const std::string& utf8) {
  archive_entry_set_pathname_utf8(entry, utf8.c_str());
}

}  // namespace histconv
