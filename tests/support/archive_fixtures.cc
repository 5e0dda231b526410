#include "support/archive_fixtures.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "support/file_bytes.h"
#include "support/test_env.h"

#include "histgen/archive_writer.h"
#include "platform/env.h"
#include "text/path_style.h"
#include "text/path_text.h"

namespace histconv::testing {

namespace {

// 7-Zip's type names as libarchive's format names.
std::string FormatName(const std::string& type) { return type == "7z" ? "7zip" : type; }

uint32_t Crc32(std::string_view bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : bytes) crc = table[(crc ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void PutLittle(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// 7z's variable-length number: as many leading one bits in the first byte as bytes follow.
void PutNumber(std::string& out, uint64_t value) {
  int extra = 0;
  while (extra < 8 && value >= (uint64_t{1} << (7 * (extra + 1)))) ++extra;
  const uint64_t high = extra < 8 ? value >> (8 * extra) : 0;
  out += static_cast<char>(((0xFF00u >> extra) & 0xFF) | high);
  PutLittle(out, value, extra);
}

// A bit vector, the first item in the top bit of the first byte.
std::string Bits(const std::vector<bool>& bits) {
  std::string out((bits.size() + 7) / 8, '\0');
  for (size_t i = 0; i < bits.size(); ++i) {
    if (bits[i]) out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
  }
  return out;
}

void PutProperty(std::string& out, uint8_t id, const std::string& data) {
  out += static_cast<char>(id);
  PutNumber(out, data.size());
  out += data;
}

}  // namespace

void WriteStored7z(const std::string& path,
                   const std::vector<std::pair<std::string, std::string>>& files) {
  std::string packed;
  std::vector<uint64_t> sizes;
  std::vector<bool> empty;
  for (const auto& [name, content] : files) {
    empty.push_back(content.empty());
    if (content.empty()) continue;
    sizes.push_back(content.size());
    packed += content;
  }
  std::string header;
  header += '\x01';   // header
  if (!sizes.empty()) {
    header += '\x04';   // main streams
    header += '\x06';   // pack info: from the start, one stream a folder
    PutNumber(header, 0);
    PutNumber(header, sizes.size());
    header += '\x09';
    for (uint64_t size : sizes) PutNumber(header, size);
    header += '\x00';
    header += '\x07';   // folders: one coder each, copying
    header += '\x0B';
    PutNumber(header, sizes.size());
    header += '\x00';
    for (size_t i = 0; i < sizes.size(); ++i) header += std::string("\x01\x01\x00", 3);
    header += '\x0C';
    for (uint64_t size : sizes) PutNumber(header, size);
    header += '\x00';
    header += std::string("\x08\x00", 2);   // one file a folder
    header += '\x00';
  }
  header += '\x05';   // files
  PutNumber(header, files.size());
  bool anyEmpty = false;
  for (bool e : empty) anyEmpty = anyEmpty || e;
  if (anyEmpty) {
    PutProperty(header, 0x0E, Bits(empty));
    std::vector<bool> emptyFiles;
    for (bool e : empty) {
      if (e) emptyFiles.push_back(true);
    }
    PutProperty(header, 0x0F, Bits(emptyFiles));
  }
  std::string names(1, '\0');   // not external
  for (const auto& [name, content] : files) {
    for (char c : name) names += std::string{c, '\0'};   // ASCII names as UTF-16LE
    names += std::string(2, '\0');
  }
  PutProperty(header, 0x11, names);
  header += '\x00';
  header += '\x00';

  std::string start;
  PutLittle(start, packed.size(), 8);
  PutLittle(start, header.size(), 8);
  PutLittle(start, Crc32(header), 4);
  std::string out("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  PutLittle(out, Crc32(start), 4);
  out += start;
  out += packed;
  out += header;
  WriteFileBytes(path, out);
}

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

std::string ArchiveOfFiles(const std::map<std::string, std::string>& files,
                           const std::string& type) {
  TempDir dir;
  std::vector<ArchiveEntry> entries;
  for (const auto& [name, content] : files) entries.push_back({name, content});
  WriteArchive(dir.File("archive"), FormatName(type), entries);
  return ReadFileBytes(dir.File("archive"));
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

bool Write7zz(const std::string& folder, const std::string& archiveName,
              const std::string& switches,
              const std::vector<std::pair<std::string, std::string>>& files) {
  if (UnderWine()) return false;   // a POSIX shell's command
  std::string names;
  for (const auto& [name, content] : files) {
    WriteFileBytes(folder + "/" + name, content);
    names += " '" + name + "'";
  }
  // 7zz names an archive without an extension *.7z.
  const std::string command = "cd '" + folder + "' && 7zz a -t7z " + switches + " '" +
                              archiveName + ".7z'" + names + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  Env::Default().MoveFileReplacing(folder + "/" + archiveName + ".7z", folder + "/" + archiveName);
  return true;
}

}  // namespace histconv::testing
