// Archives written with libarchive, entry by entry: the two layers of a generated history
// archive, and the archives that tests make (hostile entries included). Entry names are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "histgen/options.h"
#include "archive/archive_files.h"

struct archive;

namespace histconv::histgen {

class ArchiveWriter {
 public:
  // The format's own options, in order: (name, value), as libarchive's format options.
  using FormatOptions = std::vector<std::pair<std::string, std::string>>;

  // A new archive at path (an existing file is replaced) in libarchive's format of that name
  // ("7zip", "zip", "pax", ...). Every entry gets mtime (seconds since 1970) when given.
  // Throws Error when the archive cannot be begun.
  ArchiveWriter(const std::string& path, const std::string& format,
                const FormatOptions& options = {}, std::optional<int64_t> mtime = std::nullopt);
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // A file holding these bytes.
  void AddBytes(const std::string& name, std::string_view bytes);
  // A file holding the bytes of the file at path, streamed from disk.
  void AddFile(const std::string& name, const std::string& path);
  void AddDirectory(const std::string& name);
  void AddSymlink(const std::string& name, const std::string& target);
  void AddHardlink(const std::string& name, const std::string& target);
  void AddFifo(const std::string& name);
  // Ends the archive; throws Error when its end cannot be written.
  void Close();

 private:
  struct Entry;
  void Write(Entry& entry, std::string_view bytes);
  void Check(int rc);

  // Entry names are converted as UTF-8 while the archive is written.
  ArchiveNamesScope names_;
  std::string path_;
  archive* archive_ = nullptr;
  std::optional<int64_t> mtime_;
};

// A file of a generated history archive: its name in the archive, its file on disk.
struct ArchiveEntry {
  std::string name;
  std::string path;
};

// One layer of a generated history archive: the files in 7z (LZMA, level 0 unless given) or
// zip (deflate), every entry with that modification time.
void WriteArchive(const std::string& path, const std::vector<ArchiveEntry>& entries,
                  ArchiveFormat format, int level, int64_t mtime);

}  // namespace histconv::histgen
