// Test fixtures: history archives and archives with hostile entries, made with the history
// generator's archive writer (libarchive, the same on every platform). Paths are UTF-8.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace histconv::testing {

// A history archive made the way the station makes it: the files packed into an inner
// archive named like the source without its extension, that one packed into the source.
// Formats are 7-Zip's type names ("7z", "zip", ...). Names may hold folders ("sub/a.xml").
// The inner archive is made beside the source and removed again.
// Returns the source path (folder/sourceName).
std::string MakeHistoryArchive(const std::string& folder, const std::string& sourceName,
                               const std::map<std::string, std::string>& files,
                               const std::string& outerType = "7z",
                               const std::string& innerType = "7z");

// The bytes of an archive of the files (7-Zip's type names): an inner history archive, to be
// put into an outer archive with WriteArchive beside other files.
std::string ArchiveOfFiles(const std::map<std::string, std::string>& files,
                           const std::string& type = "7z");

// The three files of a history, dump.xml holding an "ormelia" element.
std::map<std::string, std::string> HistoryFiles(const std::string& stem = "dump");

struct ArchiveEntry {
  enum Kind { kFile, kDir, kSymlink, kHardlink, kFifo };
  std::string name;
  std::string content;   // the data of a file, the target of a link
  Kind kind = kFile;
};

// An archive written with libarchive in the named format ("zip", "pax", "7zip", ...).
// Throws when it cannot be written.
void WriteArchive(const std::string& path, const std::string& format,
                  const std::vector<ArchiveEntry>& entries);

// A 7z archive that stores every file as it is (no compression), each non-empty file in a
// folder of its own (so the reader goes from one packed stream to the next), an empty file
// as an empty stream; the header, not packed, at the end. Files in the given order.
// Throws when it cannot be written.
void WriteStored7z(const std::string& path,
                   const std::vector<std::pair<std::string, std::string>>& files);

// An archive of 7-Zip's own archiver, 7zz, where it is installed: "7zz a -t7z <switches>"
// over the files, written into the folder first, the archive then renamed to archiveName.
// Its headers are packed, and it makes the layouts libarchive does not write (a folder a
// file, BCJ2). False when there is no 7zz (or it failed), and always under Wine.
bool Write7zz(const std::string& folder, const std::string& archiveName,
              const std::string& switches,
              const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace histconv::testing
