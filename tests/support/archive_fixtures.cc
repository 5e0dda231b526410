#include "support/archive_fixtures.h"

#include "histgen/archive_writer.h"
#include "platform/env.h"
#include "text/path_style.h"
#include "text/path_text.h"

namespace histconv::testing {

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
  const std::string source = folder + kPathSeparator + sourceName;
  histgen::ArchiveWriter outer(source, FormatName(outerType));
  outer.AddFile(StemOf(sourceName), inner);
  outer.Close();
  Env::Default().RemoveFile(inner);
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
  histgen::ArchiveWriter writer(path, format);
  for (const ArchiveEntry& e : entries) {
    switch (e.kind) {
      case ArchiveEntry::kFile: writer.AddBytes(e.name, e.content); break;
      case ArchiveEntry::kDir: writer.AddDirectory(e.name); break;
      case ArchiveEntry::kSymlink: writer.AddSymlink(e.name, e.content); break;
      case ArchiveEntry::kHardlink: writer.AddHardlink(e.name, e.content); break;
      case ArchiveEntry::kFifo: writer.AddFifo(e.name); break;
    }
  }
  writer.Close();
}

}  // namespace histconv::testing
