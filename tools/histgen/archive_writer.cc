#include "histgen/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "common/error.h"
#include "platform/env.h"

namespace histconv::histgen {

struct ArchiveWriter::Entry {
  Entry(const std::string& name, unsigned type, const std::optional<int64_t>& mtime)
      : handle(archive_entry_new()) {
    SetEntryPath(handle, name);
    archive_entry_set_filetype(handle, type);
    archive_entry_set_perm(handle, 0644);
    if (mtime) archive_entry_set_mtime(handle, static_cast<time_t>(*mtime), 0);
  }
  ~Entry() { archive_entry_free(handle); }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  archive_entry* handle;
};

ArchiveWriter::ArchiveWriter(const std::string& path, const std::string& format,
                             const FormatOptions& options, std::optional<int64_t> mtime)
    : path_(path), archive_(archive_write_new()), mtime_(mtime) {
  try {
    Check(archive_write_set_format_by_name(archive_, format.c_str()));
    for (const auto& [name, value] : options) {
      Check(archive_write_set_format_option(archive_, format.c_str(), name.c_str(), value.c_str()));
    }
    Check(CreateArchiveFile(archive_, path_));
  } catch (...) {
    archive_write_free(archive_);
    throw;
  }
}

ArchiveWriter::~ArchiveWriter() { archive_write_free(archive_); }

void ArchiveWriter::Check(int rc) {
  if (rc < ARCHIVE_WARN) {
    const char* msg = archive_error_string(archive_);
    throw Error("histgen: cannot write " + path_ + ": " + (msg != nullptr ? msg : "archive error"));
  }
}

// Writes the entry's header and then the bytes (all of them: libarchive may take them in
// parts).
void ArchiveWriter::Write(Entry& entry, std::string_view bytes) {
  Check(archive_write_header(archive_, entry.handle));
  while (!bytes.empty()) {
    const la_ssize_t written = archive_write_data(archive_, bytes.data(), bytes.size());
    if (written <= 0) Check(ARCHIVE_FATAL);
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

void ArchiveWriter::AddBytes(const std::string& name, std::string_view bytes) {
  Entry entry(name, AE_IFREG, mtime_);
  archive_entry_set_size(entry.handle, static_cast<la_int64_t>(bytes.size()));
  Write(entry, bytes);
  Check(archive_write_finish_entry(archive_));
}

void ArchiveWriter::AddFile(const std::string& name, const std::string& path) {
  Entry entry(name, AE_IFREG, mtime_);
  archive_entry_set_size(entry.handle, static_cast<la_int64_t>(Env::Default().FileLength(path)));
  Write(entry, {});
  StdioFile in = Env::Default().OpenFileForRead(path);
  if (!in) throw Error("histgen: cannot read " + path);
  std::vector<char> buffer(1 << 20);
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0) {
    const la_ssize_t written = archive_write_data(archive_, buffer.data(), got);
    if (written < 0 || static_cast<size_t>(written) != got) Check(ARCHIVE_FATAL);
  }
  if (std::ferror(in.get())) throw Error("histgen: cannot read " + path);
  Check(archive_write_finish_entry(archive_));
}

void ArchiveWriter::AddDirectory(const std::string& name) {
  Entry entry(name, AE_IFDIR, mtime_);
  Write(entry, {});
}

void ArchiveWriter::AddSymlink(const std::string& name, const std::string& target) {
  Entry entry(name, AE_IFLNK, mtime_);
  archive_entry_set_symlink(entry.handle, target.c_str());
  Write(entry, {});
}

void ArchiveWriter::AddHardlink(const std::string& name, const std::string& target) {
  Entry entry(name, AE_IFREG, mtime_);
  archive_entry_set_hardlink(entry.handle, target.c_str());
  Write(entry, {});
}

void ArchiveWriter::AddFifo(const std::string& name) {
  Entry entry(name, AE_IFIFO, mtime_);
  Write(entry, {});
}

void ArchiveWriter::Close() { Check(archive_write_close(archive_)); }

void WriteArchive(const std::string& path, const std::vector<ArchiveEntry>& entries,
                  ArchiveFormat format, int level, int64_t mtime) {
  ArchiveWriter::FormatOptions options;
  if (format == ArchiveFormat::kZip) options.emplace_back("compression", "deflate");
  if (level < 0 && format == ArchiveFormat::k7z) level = 0;
  if (level >= 0) options.emplace_back("compression-level", std::to_string(level));
  ArchiveWriter writer(path, format == ArchiveFormat::k7z ? "7zip" : "zip", options, mtime);
  for (const ArchiveEntry& e : entries) writer.AddFile(e.name, e.path);
  writer.Close();
}

}  // namespace histconv::histgen
