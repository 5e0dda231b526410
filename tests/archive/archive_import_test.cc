#include "archive/archive_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "histgen/generate.h"
#include "archive/workspace.h"
#include "common/error.h"
#include "db/sqlite.h"
#include "support/file_bytes.h"
#include "support/archive_fixtures.h"
#include "support/test_env.h"
#include "text/path_text.h"

namespace histconv {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Unpacking and building by hand: Unpack writes the given files into the workspace, Decrypt
// a database where it is asked to. The first Abandon notes whether the workspace was still there.
class FakeWork : public ImportWork {
 public:
  int Unpack(const std::string&, const std::string& workspace, const std::string&) override {
    for (const auto& [name, content] : unpacked) WriteFileBytes(workspace + name, content);
    workspace_ = workspace;
    return unpackResult;
  }
  int Decrypt(const std::string&, const std::string& database) override {
    if (decryptResult == 0) WriteFileBytes(database, "history database");
    return decryptResult;
  }
  std::vector<HistoryDamage> DamagedHistories() override { return damage; }
  void Abandon() override {
    if (abandoned++ == 0 && !workspace_.empty() && !fs::exists(workspace_)) abandonedTooLate = true;
  }

  std::map<std::string, std::string> unpacked = {
      {"dump.xml", "<export><ormelia/></export>"}, {"dump.parhist", "p"}, {"dump.sethist", "s"}};
  int unpackResult = 0;
  int decryptResult = 0;
  std::vector<HistoryDamage> damage;
  int abandoned = 0;
  bool abandonedTooLate = false;   // the workspace went while the work could still write

 private:
  std::string workspace_;
};

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ArchiveImportTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir.File("tmp")); }
  std::string TempPath() const { return dir.File("tmp") + kPathSeparator + "temp_histconv"; }
  std::vector<std::string> Workspaces() const { return Names(dir.File("tmp")); }

  testing::TempDir dir;
  testing::TestEnv env;
};

// The import of a real archive, built either way, with its error history merged: what the
// viewer shows.
TEST_F(ArchiveImportTest, BuildsTheDatabaseOfARealArchiveAndMergesItsErrorHistory) {
  histgen::Options o;
  o.records = 500;
  o.params = 12;
  o.erhist = 40;
  const histgen::Output out = histgen::Generate(o, dir.File("gen"), "E");
  for (ArchiveBuild build : {ArchiveBuild::kAfterUnpacking, ArchiveBuild::kAhead}) {
    SCOPED_TRACE(build == ArchiveBuild::kAhead ? "ahead" : "after");
    ArchiveImport import(env, out.htr, TempPath(), WorkspaceAtEnd::kLeft, build);
    std::vector<ImportStep> steps;
    // Each layer goes once it is consumed: the inner archive once unpacked, before the
    // dictionary is looked at; the binary histories once the database is built.
    std::vector<std::string> atChecking;
    const auto before = [&](ImportStep s) {
      steps.push_back(s);
      if (s != ImportStep::kChecking) return;
      // The building ahead keeps its own database aside until the building takes it.
      for (const std::string& name : Names(import.Workspace())) {
        if (name.rfind(kAheadFileName, 0) != 0) atChecking.push_back(name);
      }
    };
    ASSERT_EQ(import.Run(before), ImportEnd::kBuilt);
    EXPECT_EQ(steps, (std::vector<ImportStep>{ImportStep::kWorkspace, ImportStep::kUnpacking,
                                              ImportStep::kChecking, ImportStep::kBuilding}));
    EXPECT_EQ(atChecking, (std::vector<std::string>{".histconv_owner", "E.erhist", "E.parhist",
                                                    "E.sethist", "E.xml"}));
    const std::string ws = import.Workspace();
    EXPECT_EQ(Names(ws), (std::vector<std::string>{".histconv_owner", "E.erhist", "E.his", "E.xml"}));
    EXPECT_EQ(ws.rfind(TempPath() + "_", 0), 0u) << ws;
    EXPECT_EQ(import.Dictionary(), ws + "E.xml");
    EXPECT_EQ(import.Database(), ws + "E.his");
    EXPECT_TRUE(import.Work().DamagedHistories().empty());
    import.MergeErrorHistory();
    {
      sql::Connection db(import.Database(), sql::Connection::Mode::kReadOnly);
      sql::Statement params = db.Prepare("SELECT count(*) FROM params");
      ASSERT_TRUE(params.Step());
      EXPECT_EQ(params.CellText(0), "500");
      sql::Statement changes = db.Prepare("SELECT count(*) FROM erhist");
      ASSERT_TRUE(changes.Step());
      EXPECT_EQ(changes.CellText(0), "40");
    }
    import.Sweep();
    EXPECT_FALSE(fs::exists(ws));
    EXPECT_TRUE(Workspaces().empty());
  }
}

TEST_F(ArchiveImportTest, WithoutAnErrorHistoryTheDatabaseStaysAsBuilt) {
  const std::string source = testing::MakeHistoryArchive(dir.path(), "ABC.htr", testing::HistoryFiles());
  FakeWork work;
  ArchiveImport import(env, source, TempPath(), WorkspaceAtEnd::kRemoved, work);
  EXPECT_THROW(import.MergeErrorHistory(), Error);   // nothing built yet
  ASSERT_EQ(import.Run(), ImportEnd::kBuilt);
  import.MergeErrorHistory();
  EXPECT_EQ(ReadFileBytes(import.Database()), "history database");
}

// Every ending, and what is left of the workspace right after it and once the import has
// gone: a failed unpacking leaves nothing, the other endings leave the workspace as the
// caller asked. Work still going stops before its workspace goes.
TEST_F(ArchiveImportTest, EndingsAndTheWorkspaceTheyLeave) {
  using S = ImportStep;
  struct Case {
    const char* what;
    std::function<void(FakeWork&)> arrange;
    std::optional<ImportEnd> end;   // none: Run throws
    std::vector<ImportStep> steps;
    std::vector<std::string> leftInWorkspace;   // after Run, when the workspace stays
  };
  const std::vector<std::string> owner = {".histconv_owner"};
  const Case cases[] = {
      {"unpacking fails", [](FakeWork& w) { w.unpackResult = -4; }, ImportEnd::kNotUnpacked,
       {S::kWorkspace, S::kUnpacking}, {}},
      {"no dictionary", [](FakeWork& w) { w.unpacked = {{"dump.XML", "<ormelia/>"}}; },
       ImportEnd::kNoDictionary, {S::kWorkspace, S::kUnpacking}, {".histconv_owner", "dump.XML"}},
      {"no ormelia", [](FakeWork& w) { w.unpacked["dump.xml"] = "<export><x:ormelia xmlns:x='u'/></export>"; },
       ImportEnd::kNotOrmelia, {S::kWorkspace, S::kUnpacking, S::kChecking}, owner},
      {"malformed dictionary", [](FakeWork& w) { w.unpacked["dump.xml"] = "<export><a></export>"; },
       std::nullopt, {S::kWorkspace, S::kUnpacking, S::kChecking},
       {".histconv_owner", "dump.parhist", "dump.sethist", "dump.xml"}},
      {"building fails", [](FakeWork& w) { w.decryptResult = -1; }, ImportEnd::kNotBuilt,
       {S::kWorkspace, S::kUnpacking, S::kChecking, S::kBuilding},
       {".histconv_owner", "dump.parhist", "dump.sethist", "dump.xml"}},
      // The histories read whole go once the database holds them; a damaged one stays.
      {"built", [](FakeWork&) {}, ImportEnd::kBuilt,
       {S::kWorkspace, S::kUnpacking, S::kChecking, S::kBuilding},
       {".histconv_owner", "dump.his", "dump.xml"}},
      {"built from a damaged parameter history",
       [](FakeWork& w) {
         HistoryDamage d;
         d.file = "dump.parhist";
         d.table = "params";
         w.damage = {d};
       },
       ImportEnd::kBuilt, {S::kWorkspace, S::kUnpacking, S::kChecking, S::kBuilding},
       {".histconv_owner", "dump.his", "dump.parhist", "dump.xml"}},
  };
  const std::string source = dir.File("ABC.htr");
  WriteFileBytes(source, "archive");
  for (const Case& c : cases) {
    for (WorkspaceAtEnd atEnd : {WorkspaceAtEnd::kLeft, WorkspaceAtEnd::kRemoved}) {
      SCOPED_TRACE(std::string(c.what) + (atEnd == WorkspaceAtEnd::kLeft ? ", left" : ", removed"));
      FakeWork work;
      c.arrange(work);
      std::string ws;
      std::vector<ImportStep> steps;
      {
        ArchiveImport import(env, source, TempPath(), atEnd, work);
        const auto before = [&](ImportStep s) {
          steps.push_back(s);
          if (s != S::kWorkspace) ws = import.Workspace();
        };
        if (c.end) {
          EXPECT_EQ(import.Run(before), *c.end);
        } else {
          EXPECT_THROW(import.Run(before), Error);
        }
        EXPECT_EQ(steps, c.steps);
        ASSERT_FALSE(ws.empty());
        if (c.end == ImportEnd::kNotUnpacked) {
          EXPECT_FALSE(fs::exists(ws));
          EXPECT_GE(work.abandoned, 1);
        } else {
          EXPECT_EQ(Names(ws), c.leftInWorkspace);
        }
      }
      EXPECT_EQ(fs::exists(ws), c.end != ImportEnd::kNotUnpacked && atEnd == WorkspaceAtEnd::kLeft);
      // Whatever the ending, the work was told to stop, and before its workspace went.
      EXPECT_GE(work.abandoned, 1);
      EXPECT_FALSE(work.abandonedTooLate);
      fs::remove_all(dir.File("tmp"));
      fs::create_directories(dir.File("tmp"));
    }
  }
}

// A workspace is removed once at most: once gone, its name may be given to another run,
// whose workspace a second removal would take.
TEST_F(ArchiveImportTest, AWorkspaceIsSweptOnceOnly) {
  const std::string source = dir.File("ABC.htr");
  WriteFileBytes(source, "archive");
  FakeWork work;
  std::string ws;
  {
    ArchiveImport import(env, source, TempPath(), WorkspaceAtEnd::kRemoved, work);
    ASSERT_EQ(import.Run(), ImportEnd::kBuilt);
    ws = import.Workspace();
    import.Sweep();
    EXPECT_FALSE(fs::exists(ws));
    EXPECT_FALSE(work.abandonedTooLate);
    // Another run gets the same name.
    fs::create_directory(ws);
    WriteFileBytes(ws + std::string(kOwnerFileName), "1\n");
    import.Sweep();
    EXPECT_TRUE(fs::exists(ws + std::string(kOwnerFileName)));
  }
  EXPECT_TRUE(fs::exists(ws + std::string(kOwnerFileName)));
}

// When the workspace cannot be made, there is nothing to unpack into, and nothing is left.
TEST_F(ArchiveImportTest, AWorkspaceThatCannotBeMadeEndsTheImport) {
  const std::string source = dir.File("ABC.htr");
  WriteFileBytes(source, "archive");
  WriteFileBytes(dir.File("file"), "not a folder");
  FakeWork work;
  std::vector<ImportStep> steps;
  {
    ArchiveImport import(env, source, dir.File("file") + kPathSeparator + "temp_histconv",
                         WorkspaceAtEnd::kRemoved, work);
    EXPECT_THROW(import.Run([&](ImportStep s) { steps.push_back(s); }), Error);
    EXPECT_TRUE(import.Workspace().empty());
  }
  EXPECT_EQ(steps, std::vector<ImportStep>{ImportStep::kWorkspace});
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"ABC.htr", "file", "tmp"}));
}

}  // namespace
}  // namespace histconv
