#include "cli/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "cli/workspace.h"
#include "platform/stdio_file.h"
#include "text/path_text.h"

namespace histconv {

namespace {

struct ArchiveReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadFree>;

// Entry names of 7z archives (and zip entries marked UTF-8) are converted to the character
// set of the locale; under the "C" locale of a program that never set one, every name
// outside ASCII fails. While unpacking, this thread reads names as UTF-8.
class Utf8NamesScope {
 public:
  Utf8NamesScope() : utf8_(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0))) {
    if (utf8_ != static_cast<locale_t>(0)) previous_ = uselocale(utf8_);
  }
  ~Utf8NamesScope() {
    if (utf8_ == static_cast<locale_t>(0)) return;
    uselocale(previous_);
    freelocale(utf8_);
  }
  Utf8NamesScope(const Utf8NamesScope&) = delete;
  Utf8NamesScope& operator=(const Utf8NamesScope&) = delete;

 private:
  locale_t utf8_;
  locale_t previous_ = static_cast<locale_t>(0);
};

// The base name of an entry path: the text after its last "/" or "\\".
std::string_view BaseName(std::string_view entryPath) {
  size_t pos = entryPath.find_last_of("/\\");
  return pos == std::string_view::npos ? entryPath : entryPath.substr(pos + 1);
}

const char* EntryPath(archive_entry* entry) {
  const char* utf8 = archive_entry_pathname_utf8(entry);
  return utf8 != nullptr ? utf8 : archive_entry_pathname(entry);
}

// Copies the data of the current entry into a new file at path (holes of sparse entries
// are read as zeros).
bool WriteEntryData(archive* a, const std::string& path) {
  StdioFile out(std::fopen(path.c_str(), "wb"));
  if (!out) return false;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) return false;
    if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out.get()) !=
        static_cast<size_t>(n)) {
      return false;
    }
  }
  return std::fclose(out.release()) == 0;
}

}  // namespace

bool ExtractFlat(const std::string& archivePath, const std::string& folder) {
  Utf8NamesScope utf8Names;
  ArchiveReader a(archive_read_new());
  if (!a) return false;
  archive_read_support_format_all(a.get());
  archive_read_support_filter_all(a.get());
  if (archive_read_open_filename(a.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK) {
    return false;
  }
  const std::string partial = JoinPath(folder, kPartialFileName);
  for (bool first = true;; first = false) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(a.get(), &entry);
    // libarchive reads a file of no bytes as an archive of its own "empty" format; it is
    // no archive at all, and unpacking it fails.
    if (rc == ARCHIVE_EOF && first && archive_format(a.get()) == ARCHIVE_FORMAT_EMPTY) return false;
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return false;
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr ||
        archive_entry_symlink(entry) != nullptr) {
      continue;
    }
    const char* entryPath = EntryPath(entry);
    if (entryPath == nullptr) continue;
    std::string name(BaseName(entryPath));
    if (name.empty() || name == "." || name == ".." || IsReservedWorkspaceName(name)) continue;
    // Written aside first and then moved over the target, so that a file of the same name
    // is replaced whole, even the archive being read.
    if (!WriteEntryData(a.get(), partial)) {
      std::remove(partial.c_str());
      return false;
    }
    if (std::rename(partial.c_str(), JoinPath(folder, name).c_str()) != 0) {
      std::remove(partial.c_str());
      return false;
    }
  }
  return true;
}

int UnpackHistoryArchive(const std::string& sourcePath, const std::string& workspace) {
  if (!ExtractFlat(sourcePath, workspace)) return -4;
  const std::string inner = JoinPath(workspace, StemOf(sourcePath));
  if (!ExtractFlat(inner, workspace)) return -4;
  return 0;
}

}  // namespace histconv
