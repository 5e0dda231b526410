// --save_his on real archives: the database kept beside the source holds the cells of the
// database that the builder makes from the same files, whichever way it is built and in
// whichever order the archive holds its files; the run shows and exports what a run without
// the switch does; and a run that fails before the keeping leaves nothing beside the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/decryptor.h"
#include "archive/history_keep.h"
#include "cli/pipeline.h"
#include "cli/real_stages.h"
#include "db/sqlite.h"
#include "histgen/archive_writer.h"
#include "histgen/generate.h"
#include "support/db_rows.h"
#include "support/file_bytes.h"
#include "support/run_outcome.h"
#include "support/test_env.h"
#include "trace/tracelog.h"

namespace histconv {
namespace {

namespace fs = std::filesystem;

using RunEnv = testing::TempFolderEnv;
using testing::ReadFileBytes;

// Every table of a database: its statement, then every row as typed cells.
std::string Cells(const std::string& path) {
  sql::Connection db(path, sql::Connection::Mode::kReadOnly);
  std::string out;
  for (const auto& table : testing::TextRows(db, "SELECT name, sql FROM sqlite_master ORDER BY name")) {
    out += table[1] + "\n";
    for (const auto& row : testing::TypedRows(db, "SELECT * FROM \"" + table[0] + "\"")) {
      for (const std::string& cell : row) out += cell + "|";
      out += "\n";
    }
  }
  return out;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

enum class Layout {
  kDictionaryFirst,   // as the generator packs it
  kDictionaryLast,    // as 7-Zip packs it: by extension, the XML after the histories
};

struct RunResult {
  int code = 0;
  std::string console;
  std::vector<std::string> errors;
  std::string exported, report;
  std::vector<std::string> sourceFolder;
  std::optional<std::string> keptCells;
};

class SaveHisTest : public ::testing::Test {
 protected:
  void TearDown() override { G_saveHisFlag = 0; }

  // A generated history (in a controller version whose export re-points iPump, so that a
  // written export would change the database), packed in the layout.
  std::string Pack(Layout layout, const std::function<void(const histgen::Output&)>& change = {}) {
    const std::string folder = dir.File("gen");
    fs::remove_all(folder);
    histgen::Options o;
    o.records = 3000;
    o.params = 16;
    o.settings = 10;
    o.seed = 5;
    o.ksu_version = 150300000;
    const histgen::Output out = histgen::Generate(o, folder, "H");
    if (change) change(out);
    std::vector<histgen::ArchiveEntry> files;
    for (const std::string& path : {out.xml, out.parhist, out.sethist}) {
      files.push_back({fs::path(path).filename().string(), path});
    }
    if (layout == Layout::kDictionaryLast) std::rotate(files.begin(), files.begin() + 1, files.end());
    const std::string inner = folder + "/H";
    histgen::WriteArchive(inner, files, histgen::ArchiveFormat::k7z, -1, 0);
    histgen::WriteArchive(out.htr, {{"H", inner}}, histgen::ArchiveFormat::k7z, -1, 0);
    // What the builder makes of these files, built apart.
    reference = dir.File("ref");
    fs::remove_all(reference);
    fs::create_directories(reference);
    for (const std::string& path : {out.xml, out.parhist, out.sethist}) {
      fs::copy_file(path, reference + "/" + fs::path(path).filename().string());
    }
    testing::TestEnv env;
    Velkor::Tracelog trace(env);
    if (Decryptor(trace).Decrypt(reference + "/H.xml") == 0) referenceCells = Cells(reference + "/H.his");
    return out.htr;
  }

  RunResult RunTool(const std::string& htr, ArchiveBuild build, bool saveHis,
              const std::optional<std::string>& existing = std::nullopt) {
    const std::string root = dir.File("run");
    fs::remove_all(root);
    for (const char* sub : {"/src", "/tmp", "/out"}) fs::create_directories(root + sub);
    const std::string source = root + "/src/H.htr";
    fs::copy_file(htr, source);
    if (existing) std::ofstream(root + "/src/H.his", std::ios::binary) << *existing;
    RunEnv env(root + "/tmp/");
    G_saveHisFlag = 0;
    std::vector<std::string> args{"-src", source, "-out", root + "/out/x.xml", "-rept", root + "/out/r.txt"};
    if (saveHis) args.push_back("--save_his");
    RunResult r;
    {
      std::unique_ptr<Stages> stages = MakeRealStages(env, build);
      r.code = Main(env, args, *stages);
    }
    r.console = env.ConsoleText();
    r.errors = env.error_lines;
    r.exported = ReadFileBytes(root + "/out/x.xml");
    r.report = ReadFileBytes(root + "/out/r.txt");
    r.sourceFolder = Names(root + "/src");
    if (fs::exists(root + "/src/H.his") && !existing) r.keptCells = Cells(root + "/src/H.his");
    return r;
  }

  testing::TempDir dir;
  std::string reference;
  std::string referenceCells;
};

TEST_F(SaveHisTest, KeepsTheBuildersCellsInBothLayoutsAndBothBuildings) {
  for (Layout layout : {Layout::kDictionaryFirst, Layout::kDictionaryLast}) {
    const std::string htr = Pack(layout);
    ASSERT_FALSE(referenceCells.empty());
    for (ArchiveBuild build : {ArchiveBuild::kAfterUnpacking, ArchiveBuild::kAhead}) {
      SCOPED_TRACE(std::string(layout == Layout::kDictionaryFirst ? "dictionary first" : "dictionary last") +
                   (build == ArchiveBuild::kAhead ? ", ahead" : ", after unpacking"));
      const RunResult plain = RunTool(htr, build, false);
      const RunResult kept = RunTool(htr, build, true);
      ASSERT_EQ(plain.code, 0);
      EXPECT_EQ(kept.code, 0);
      EXPECT_EQ(kept.console, plain.console);
      EXPECT_EQ(kept.errors, plain.errors);
      EXPECT_TRUE(kept.exported == plain.exported);
      EXPECT_FALSE(kept.exported.empty());
      EXPECT_EQ(kept.report, plain.report);
      EXPECT_EQ(plain.sourceFolder, std::vector<std::string>{"H.htr"});
      EXPECT_EQ(kept.sourceFolder, (std::vector<std::string>{"H.his", "H.htr"}));
      ASSERT_TRUE(kept.keptCells);
      EXPECT_TRUE(*kept.keptCells == referenceCells) << "the kept database differs from the builder's";

      // A file of the kept name stays the user's; the run ends as the plain one.
      const RunResult taken = RunTool(htr, build, true, "the user's own");
      EXPECT_EQ(taken.code, 0);
      EXPECT_EQ(taken.console, plain.console);
      EXPECT_TRUE(taken.exported == plain.exported);
      EXPECT_EQ(taken.sourceFolder, (std::vector<std::string>{"H.his", "H.htr"}));
      EXPECT_EQ(ReadFileBytes(dir.File("run") + "/src/H.his"), "the user's own");
      ASSERT_EQ(taken.errors.size(), 2u);
      EXPECT_EQ(taken.errors[0].rfind("Файл базы данных не сохранен: файл уже существует ", 0), 0u);
      EXPECT_EQ(taken.errors[1].rfind("Что делать: ", 0), 0u);
    }
  }
}

// Runs that end before the keeping, in either layout and building, leave the source alone
// in its folder: no database, whole or half-built, under any name.
TEST_F(SaveHisTest, AFailedRunLeavesNothingBesideTheSource) {
  struct Failure {
    const char* what;
    std::function<void(const histgen::Output&)> change;
    int code;
  };
  const Failure failures[] = {
      {"a dictionary that cannot be read",
       [](const histgen::Output& h) {
         std::string text = ReadFileBytes(h.xml);
         const std::string from = "Transcript=\"0\"/>";
         text.replace(text.find(from), from.size(), "Transcript=\"0\"></item>");
         std::ofstream(h.xml, std::ios::binary | std::ios::trunc) << text;
       },
       -5},
      {"a settings history without a whole record",
       [](const histgen::Output& h) { fs::resize_file(h.sethist, 3); }, -8},
  };
  for (const Failure& f : failures) {
    for (Layout layout : {Layout::kDictionaryFirst, Layout::kDictionaryLast}) {
      const std::string htr = Pack(layout, f.change);
      for (ArchiveBuild build : {ArchiveBuild::kAfterUnpacking, ArchiveBuild::kAhead}) {
        SCOPED_TRACE(std::string(f.what) + (layout == Layout::kDictionaryFirst ? ", first" : ", last") +
                     (build == ArchiveBuild::kAhead ? ", ahead" : ", after"));
        const RunResult plain = RunTool(htr, build, false);
        const RunResult kept = RunTool(htr, build, true);
        EXPECT_EQ(plain.code, f.code);
        EXPECT_EQ(kept.code, plain.code);
        EXPECT_EQ(kept.console, plain.console);
        EXPECT_EQ(kept.sourceFolder, std::vector<std::string>{"H.htr"});
      }
    }
  }
}

}  // namespace
}  // namespace histconv
