#include "support/fleet_fixture.h"

#include <algorithm>

#include "histgen/archive_writer.h"
#include "histgen/generate.h"
#include "platform/env.h"
#include "support/file_bytes.h"
#include "text/path_text.h"

namespace histconv::testing {

namespace {

std::string Sample(const char* name) {
  return ReadFileBytes(std::string(HISTCONV_SOURCE_DIR) + "/examples/" + name);
}

constexpr int kParams = 8;
constexpr int kParamRecord = 4 * (kParams + 6);

}  // namespace

void MakeGeneratedArchive(const std::string& path, uint64_t seed, const std::string& start,
                          bool damaged) {
  Env& env = Env::Default();
  histgen::Options o;
  o.records = 250;
  o.setrecords = 150;
  o.params = kParams;
  o.settings = 5;
  o.seed = seed;
  o.start = start;
  const std::string work = path + ".gen";
  const std::string stem = StemOf(FileNamePart(path));
  env.MakeDirs(work);
  const histgen::Output out = histgen::Generate(o, work, stem);
  if (damaged) {
    std::string bytes = ReadFileBytes(out.parhist);
    bytes.replace(229 * kParamRecord + 4, 4, "\xFF\xFF\xFF\xFF");
    WriteFileBytes(out.parhist, bytes);
    std::vector<histgen::ArchiveEntry> files;
    for (const std::string& p : {out.xml, out.parhist, out.sethist}) {
      files.push_back({FileNamePart(p), p});
    }
    const std::string inner = work + "/" + stem;
    histgen::WriteArchive(inner, files, histgen::ArchiveFormat::k7z, -1, 0);
    histgen::WriteArchive(out.htr, {{stem, inner}}, histgen::ArchiveFormat::k7z, -1, 0);
  }
  WriteFileBytes(path, ReadFileBytes(out.htr));
  env.RemoveTree(work);
}

std::vector<FleetFile> MakeMixedFleet(const std::string& folder) {
  Env& env = Env::Default();
  env.MakeDirs(folder + "/Куст 12");
  env.MakeDirs(folder + "/пустая папка");
  // The sample archive renamed converts to the export of the same name as the sample's:
  // a folder of its own.
  env.MakeDirs(folder + "/переименован");
  const std::string his = Sample("sample.his");
  const std::string htr = Sample("sample.htr");
  std::vector<FleetFile> files = {
      {"a good.his", "the sample database"},
      {"sample.htr", "the sample archive"},
      {"c generated.htr", "a generated archive"},
      {"d damaged.htr", "an archive with a bad time stamp"},
      {"переименован/b renamed.htr", "the sample archive renamed"},
      {"e truncated.htr", "an archive cut in half"},
      {"f renamed.htr", "a database named .htr"},
      {"g empty.his", "a database of no bytes"},
      {"h upper.HTR", "an archive whose extension is in capitals", false},
      {"notes.txt", "a text file", false},
      {"Куст 12/скв 345 архив.htr", "an archive under a Cyrillic name"},
      {"Куст 12/скв 346 база.his", "a database under a Cyrillic name"},
  };
  const auto at = [&](const std::string& relative) { return folder + "/" + relative; };
  WriteFileBytes(at("a good.his"), his);
  WriteFileBytes(at("sample.htr"), htr);
  MakeGeneratedArchive(at("c generated.htr"), 3, "2017.03.01 00:00:00");
  MakeGeneratedArchive(at("d damaged.htr"), 4, "2017.04.01 00:00:00", /*damaged=*/true);
  WriteFileBytes(at("переименован/b renamed.htr"), htr);
  WriteFileBytes(at("e truncated.htr"), htr.substr(0, htr.size() / 2));
  WriteFileBytes(at("f renamed.htr"), his);
  WriteFileBytes(at("g empty.his"), "");
  WriteFileBytes(at("h upper.HTR"), htr);
  WriteFileBytes(at("notes.txt"), "not a history\n");
  MakeGeneratedArchive(at("Куст 12/скв 345 архив.htr"), 5, "2018.01.01 00:00:00");
  WriteFileBytes(at("Куст 12/скв 346 база.his"), his);
  std::sort(files.begin(), files.end(),
            [](const FleetFile& a, const FleetFile& b) { return a.relative < b.relative; });
  return files;
}

}  // namespace histconv::testing
