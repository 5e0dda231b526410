// An archive run builds its database after the unpacking, or partly while it unpacks, on a
// second thread. Both must end every run alike, byte for byte: the exit code, the console,
// the error output, message boxes and trace, the export XML and report, the cells of the kept
// database, and whatever is left in the workspace after a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "archive/history_keep.h"
#include "cli/attribute_master.h"
#include "cli/pipeline.h"
#include "cli/real_stages.h"
#include "archive/unpack.h"
#include "archive/workspace.h"
#include "db/sqlite.h"
#include "histgen/archive_writer.h"
#include "histgen/generate.h"
#include "support/file_bytes.h"
#include "support/run_outcome.h"
#include "support/test_env.h"

namespace histconv {
namespace {

namespace fs = std::filesystem;

constexpr int kParams = 20;
constexpr int kRecords = 24000;   // 2.5 MB of parameter history: more blocks than are in flight
constexpr int kRecordBytes = 4 * (kParams + 6);
constexpr uint64_t kMiB = uint64_t{1} << 20;

using RunEnv = testing::TempFolderEnv;
using testing::ReadFileBytes;

void Patch(const std::string& path, uint64_t offset, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Replace(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = ReadFileBytes(path);
  for (size_t p = 0; (p = text.find(from, p)) != std::string::npos; p += to.size()) {
    text.replace(p, from.size(), to);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Every table of a database: its statement, then each cell's type and exact value.
std::string Cells(const std::string& path) {
  sql::Connection db(path, sql::Connection::Mode::kReadOnly);
  std::string out;
  std::vector<std::string> tables;
  sql::Statement list = db.Prepare("SELECT name, sql FROM sqlite_master ORDER BY name");
  while (list.Step()) {
    tables.push_back(list.CellText(0));
    out += list.CellText(1) + "\n";
  }
  for (const std::string& table : tables) {
    sql::Statement rows = db.Prepare("SELECT * FROM \"" + table + "\"");
    while (rows.Step()) {
      for (int c = 0; c < rows.ColumnCount(); ++c) {
        out += std::to_string(rows.ColumnType(c)) + ":";
        if (rows.ColumnType(c) == SQLITE_FLOAT) {
          char buf[40];
          std::snprintf(buf, sizeof buf, "%a", rows.ColumnDouble(c));
          out += buf;
        } else if (!rows.IsNull(c)) {
          out += rows.CellText(c);
        }
        out += '|';
      }
      out += '\n';
    }
  }
  return out;
}

// The workspace's name is made anew for every run, and so is the name of the file that a kept
// database is built in.
std::string Unnamed(const std::string& text) {
  static const std::regex workspace("temp_histconv_[A-Za-z0-9]+");
  static const std::regex building("\\.his\\.[0-9a-f]{8}\\.part");
  return std::regex_replace(std::regex_replace(text, workspace, "temp_histconv_*"), building,
                            ".his.*.part");
}

using Outcome = testing::RunOutcome;

struct Extra {
  std::string name;      // in the inner archive, after the three files
  std::string content;
};

class BuildAheadTest : public ::testing::Test {
 protected:
  void TearDown() override { G_saveHisFlag = 0; }

  // A generated history, changed by `change` before it is packed; extra files follow the
  // three in the inner archive; `corrupt` spoils a byte in the middle of the inner archive.
  std::string Pack(const std::function<void(const histgen::Output&)>& change,
                   const std::vector<Extra>& extra, bool corrupt) {
    const std::string folder = dir.File("gen");
    fs::remove_all(folder);
    histgen::Options o;
    o.records = kRecords;
    o.params = kParams;
    o.settings = 10;
    o.seed = 3;
    const histgen::Output out = histgen::Generate(o, folder, "H");
    change(out);
    std::vector<histgen::ArchiveEntry> files;
    for (const std::string& path : {out.xml, out.parhist, out.sethist}) {
      files.push_back({fs::path(path).filename().string(), path});
    }
    for (size_t i = 0; i < extra.size(); ++i) {
      const std::string path = folder + "/extra" + std::to_string(i);
      std::ofstream(path, std::ios::binary) << extra[i].content;
      files.push_back({extra[i].name, path});
    }
    const std::string inner = folder + "/H";
    histgen::WriteArchive(inner, files, histgen::ArchiveFormat::k7z, -1, 0);
    if (corrupt) {
      const uint64_t middle = fs::file_size(inner) / 2;
      Patch(inner, middle, "\x5A\xA5\x5A\xA5\x5A\xA5\x5A\xA5");
    }
    histgen::WriteArchive(out.htr, {{"H", inner}}, histgen::ArchiveFormat::k7z, -1, 0);
    return out.htr;
  }

  // One run of the tool on a copy of the archive, in a folder of the same name every time.
  Outcome Run(const std::string& htr, ArchiveBuild build, std::optional<uint64_t> freeSpace,
              AheadUse& use) {
    const std::string root = dir.File("run");
    fs::remove_all(root);
    for (const char* sub : {"/src", "/tmp", "/out"}) fs::create_directories(root + sub);
    const std::string source = root + "/src/H.htr";
    fs::copy_file(htr, source);
    RunEnv env(root + "/tmp/");
    if (freeSpace) env.free_space = freeSpace;
    Outcome o;
    {
      // The road that stores the rows: a plain run that reads the parameter history straight
      // from its file builds nothing ahead.
      std::unique_ptr<Stages> stages = MakeRealStages(env, build, &use, ParamsRoad::kDatabase);
      o.code = Main(env, {"-src", source, "-out", root + "/out/", "-rept", root + "/out/r.txt"},
                    *stages);
    }
    testing::GatherRun(env, root, Unnamed, [](const std::string& path) {
      return fs::path(path).extension() == ".his" ? Cells(path) : ReadFileBytes(path);
    }, o);
    return o;
  }

  testing::TempDir dir;
};

struct Case {
  const char* what;
  std::function<void(const histgen::Output&)> change;
  std::vector<Extra> extra;
  bool corrupt;
  std::optional<uint64_t> freeSpace;
  int code;
  bool taken;   // whether the database built ahead is the one used (without --save_his)
  bool marks;   // whether rows are stored, with their progress marks
  std::optional<bool> takenKept = std::nullopt;   // taken with --save_his, when not as without
};

void Nothing(const histgen::Output&) {}

TEST_F(BuildAheadTest, BothBuildingsEndEveryRunAlike) {
  const std::string otherDictionary = [this] {
    histgen::Options o;
    o.params = 30;
    o.records = 1;
    return ReadFileBytes(histgen::Generate(o, dir.File("other"), "H").xml);
  }();
  const Case cases[] = {
      {"a whole history", Nothing, {}, false, std::nullopt, 0, true, true},
      {"a bad time stamp in the middle",
       [](const histgen::Output& h) { Patch(h.parhist, uint64_t{12345} * kRecordBytes + 4, "\xFF\xFF\xFF\xFF"); },
       {}, false, std::nullopt, 1, true, true},
      {"a record number given twice",
       [](const histgen::Output& h) {
         const std::string bytes = ReadFileBytes(h.parhist);
         Patch(h.parhist, uint64_t{15000} * kRecordBytes, bytes.substr(14999 * kRecordBytes, 4));
       },
       {}, false, std::nullopt, 1, true, true},
      {"a parameter history one byte short",
       [](const histgen::Output& h) { fs::resize_file(h.parhist, fs::file_size(h.parhist) - 1); },
       {}, false, std::nullopt, 1, true, false},
      {"a settings history without a whole record",
       [](const histgen::Output& h) { fs::resize_file(h.sethist, 3); }, {}, false, std::nullopt,
       -8, true, true},
      // The parameter history announces more than the folder can hold: the unpacking stops
      // before a byte of it is written, so the work ahead never begins.
      {"no room left while unpacking", Nothing, {}, false, kUnpackReserve + 3 * kMiB / 2, -4, false, false},
      {"a damaged inner archive", Nothing, {}, true, std::nullopt, -4, false, false},
      {"a dictionary without ormelia",
       [](const histgen::Output& h) {
         Replace(h.xml, "<ormelia", "<ormelix");
         Replace(h.xml, "</ormelia", "</ormelix");
       },
       {}, false, std::nullopt, -8, false, false},
      {"a dictionary that cannot be read",
       [](const histgen::Output& h) { Replace(h.xml, "Transcript=\"0\"/>", "Transcript=\"0\"></item>"); },
       {}, false, std::nullopt, -5, false, false},
      // Later files replace what the work ahead read or the place of its database.
      {"another dictionary after the histories", Nothing, {{"sub/H.xml", otherDictionary}}, false,
       std::nullopt, 1, false, false},
      {"a parameter history given twice", Nothing, {{"again/H.parhist", std::string(kRecordBytes, '\1')}},
       false, std::nullopt, 0, false, false},
      // A database kept beside the source is built there, whatever the workspace holds.
      {"a database in the archive", Nothing, {{"H.his", "not a database"}}, false, std::nullopt, 0,
       false, true, true},
  };
  // With --save_his the database is built beside the source, where it is kept (and its
  // cells compared); without it, in the workspace, where an unpacked file may take its place.
  for (const bool saveHis : {true, false})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (saveHis ? ", kept" : ""));
    G_saveHisFlag = saveHis ? 1 : 0;
    const bool taken = saveHis ? c.takenKept.value_or(c.taken) : c.taken;
    const std::string htr = Pack(c.change, c.extra, c.corrupt);
    AheadUse none, ahead;
    const Outcome after = Run(htr, ArchiveBuild::kAfterUnpacking, c.freeSpace, none);
    const Outcome early = Run(htr, ArchiveBuild::kAhead, c.freeSpace, ahead);
    EXPECT_EQ(after.code, c.code);
    EXPECT_EQ(none.started, 0);
    EXPECT_EQ(ahead.started, c.freeSpace ? 0 : 1);
    EXPECT_EQ(ahead.taken, taken ? 1 : 0);
    testing::ExpectSameRun(early, "the building ahead", after, "the building after unpacking");
    if (c.marks) {
      // The rows really were decoded, many statements of them.
      EXPECT_NE(after.console.find("* * "), std::string::npos);
    }
    EXPECT_EQ(after.files.count("/src/H.his"), saveHis && (c.code == 0 || c.code == 1) ? 1u : 0u);
    for (const auto& [name, content] : after.files) {
      EXPECT_EQ(name.find(".part"), std::string::npos) << name << " is left beside the source";
    }
  }
}

}  // namespace
}  // namespace histconv
