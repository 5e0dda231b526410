#include "support/archive_fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/archive_files.h"
#include "platform/env.h"
#include "text/path_style.h"
#include "text/path_text.h"

namespace histconv::testing {

namespace fs = std::filesystem;

void WriteTextFile(const std::string& path, const std::string& content) {
  StdioFile out = Env::Default().CreateOrTruncateFile(path);
  ASSERT_TRUE(out) << path;
  ASSERT_EQ(std::fwrite(content.data(), 1, content.size(), out.get()), content.size()) << path;
  ASSERT_EQ(std::fclose(out.release()), 0) << path;
}

std::string ReadTextFile(const std::string& path) {
  StdioFile in = Env::Default().OpenFileForRead(path);
  std::string content;
  if (!in) return content;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) content.append(buffer, n);
  return content;
}

namespace {

// 7-Zip's type names as libarchive's format names.
std::string FormatName(const std::string& type) { return type == "7z" ? "7zip" : type; }

}  // namespace

std::string MakeHistoryArchive(const std::string& folder, const std::string& sourceName,
                               const std::map<std::string, std::string>& files,
                               const std::string& outerType, const std::string& innerType) {
  static int counter = 0;
  const std::string inner = folder + kPathSeparator + "inner" + std::to_string(++counter);
  std::vector<ArchiveEntry> entries;
  for (const auto& [name, content] : files) entries.push_back({name, content});
  WriteArchive(inner, FormatName(innerType), entries);
  const std::string stem = StemOf(sourceName);
  const std::string source = folder + kPathSeparator + sourceName;
  WriteArchive(source, FormatName(outerType), {{stem, ReadTextFile(inner)}});
  fs::remove(fs::u8path(inner));
  return source;
}

std::map<std::string, std::string> HistoryFiles(const std::string& stem) {
  return {
      {stem + ".xml", "<?xml version=\"1.0\"?>\n<export><ormelia><item id=\"1\"/></ormelia></export>\n"},
      {stem + ".parhist", std::string("PARHIST\0\1\2", 10)},
      {stem + ".sethist", std::string("SETHIST\0\3\4", 10)},
  };
}

void WriteArchive(const std::string& path, const std::string& format,
                  const std::vector<ArchiveEntry>& entries) {
  ArchiveNamesScope names;
  archive* a = archive_write_new();
  ASSERT_EQ(archive_write_set_format_by_name(a, format.c_str()), ARCHIVE_OK) << format;
  ASSERT_EQ(CreateArchiveFile(a, path), ARCHIVE_OK) << path;
  for (const ArchiveEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    SetEntryPath(entry, e.name);
    archive_entry_set_perm(entry, 0644);
    switch (e.kind) {
      case ArchiveEntry::kFile:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        break;
      case ArchiveEntry::kDir:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case ArchiveEntry::kSymlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        break;
      case ArchiveEntry::kHardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.content.c_str());
        break;
      case ArchiveEntry::kFifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << e.name << archive_error_string(a);
    if (e.kind == ArchiveEntry::kFile && !e.content.empty()) {
      ASSERT_EQ(archive_write_data(a, e.content.data(), e.content.size()),
                static_cast<la_ssize_t>(e.content.size()));
    }
    archive_entry_free(entry);
  }
  ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
  archive_write_free(a);
}

}  // namespace histconv::testing
