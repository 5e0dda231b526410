#include "cli/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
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

void Say(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
}

std::string SystemMessage(int err) { return std::generic_category().message(err); }

// Copies the data of the current entry into a new file at path (holes of sparse entries
// are read as zeros). With an environment, stops before the free space of the folder
// would fall below kUnpackReserve.
bool WriteEntryData(archive* a, const std::string& path, const std::string& entryName,
                    Env* env, std::string* why) {
  StdioFile out(std::fopen(path.c_str(), "wb"));
  if (!out) {
    Say(why, "cannot create " + path + ": " + SystemMessage(errno));
    return false;
  }
  std::vector<char> buffer(64 * 1024);
  // The free space is asked again after every kRecheckBytes written; in between, what was
  // written since counts as used.
  constexpr uint64_t kRecheckBytes = uint64_t{8} << 20;
  std::optional<uint64_t> free;
  uint64_t since = kRecheckBytes;
  for (;;) {
    la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      const char* message = archive_error_string(a);
      Say(why, "cannot read the entry " + entryName + ": " +
                   (message != nullptr ? message : "unknown error"));
      return false;
    }
    if (env != nullptr) {
      if (since >= kRecheckBytes) {
        free = env->FreeSpace(path);
        since = 0;
      }
      since += static_cast<uint64_t>(n);
      if (free && *free < kUnpackReserve + since) {
        Say(why, "распаковка остановлена на " + entryName + ": свободного места в " +
                     FolderPart(path) + " осталось бы меньше " +
                     std::to_string(kUnpackReserve >> 20) + " МиБ");
        return false;
      }
    }
    if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out.get()) !=
        static_cast<size_t>(n)) {
      Say(why, "cannot write " + path + ": " + SystemMessage(errno));
      return false;
    }
  }
  if (std::fclose(out.release()) != 0) {
    Say(why, "cannot write " + path + ": " + SystemMessage(errno));
    return false;
  }
  return true;
}

}  // namespace

bool ExtractFlat(const std::string& archivePath, const std::string& folder, Env* env,
                 std::string* why) {
  Utf8NamesScope utf8Names;
  ArchiveReader a(archive_read_new());
  if (!a) {
    Say(why, "cannot read " + archivePath + ": out of memory");
    return false;
  }
  archive_read_support_format_all(a.get());
  archive_read_support_filter_all(a.get());
  if (archive_read_open_filename(a.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK) {
    const char* message = archive_error_string(a.get());
    Say(why, "cannot open " + archivePath + " as an archive: " +
                 (message != nullptr ? message : "unknown error"));
    return false;
  }
  const std::string partial = JoinPath(folder, kPartialFileName);
  for (bool first = true;; first = false) {
    archive_entry* entry = nullptr;
    int rc = archive_read_next_header(a.get(), &entry);
    // libarchive reads a file of no bytes as an archive of its own "empty" format; it is
    // no archive at all, and unpacking it fails.
    if (rc == ARCHIVE_EOF && first && archive_format(a.get()) == ARCHIVE_FORMAT_EMPTY) {
      Say(why, archivePath + " is an empty file, not an archive");
      return false;
    }
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
      const char* message = archive_error_string(a.get());
      Say(why, "cannot read " + archivePath + " as an archive: " +
                   (message != nullptr ? message : "unknown error"));
      return false;
    }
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
    if (!WriteEntryData(a.get(), partial, name, env, why)) {
      std::remove(partial.c_str());
      return false;
    }
    const std::string target = JoinPath(folder, name);
    if (std::rename(partial.c_str(), target.c_str()) != 0) {
      Say(why, "cannot move " + partial + " to " + target + ": " + SystemMessage(errno));
      std::remove(partial.c_str());
      return false;
    }
  }
  return true;
}

int UnpackHistoryArchive(const std::string& sourcePath, const std::string& workspace, Env* env,
                         std::string* why) {
  if (!ExtractFlat(sourcePath, workspace, env, why)) return -4;
  const std::string inner = JoinPath(workspace, StemOf(sourcePath));
  if (!ExtractFlat(inner, workspace, env, why)) return -4;
  return 0;
}

}  // namespace histconv
