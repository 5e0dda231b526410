#include "histview/session/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive/workspace.h"
#include "histgen/generate.h"
#include "histview/session/source.h"
#include "support/viewer_tiny_history.h"
#include "support/file_bytes.h"
#include "support/test_env.h"

namespace histconv::view {
namespace {

namespace fs = std::filesystem;
using histconv::testing::ReadFileBytes;
using histconv::testing::WriteFileBytes;

// Viewers as separate processes: each env has its own process id, alive or not as the test
// says, and its temporary folder is the test's.
class ViewerRunEnv : public histconv::testing::TestEnv {
 public:
  ViewerRunEnv(int64_t pid, std::set<int64_t>* alive, std::string temp)
      : pid_(pid), alive_(alive), temp_(std::move(temp)) {}
  int64_t ProcessId() override { return pid_; }
  bool ProcessAlive(int64_t pid) override { return alive_->count(pid) > 0; }
  std::optional<std::string> TempDir() override { return temp_; }

 private:
  int64_t pid_;
  std::set<int64_t>* alive_;
  std::string temp_;
};

class ViewerScratch : public ::testing::Test {
 protected:
  std::set<std::string> Folders() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(temp.path())) {
      if (e.is_directory()) names.insert(e.path().filename().string());
    }
    return names;
  }
  static std::string Name(const std::string& folder) {
    return fs::path(folder).parent_path().filename().string();
  }
  // A folder named like a scratch folder, as something else left it.
  std::string Foreign(const std::string& name, const std::string& owner) {
    const std::string path = temp.File(name);
    fs::create_directory(path);
    if (!owner.empty()) WriteFileBytes(path + "/" + std::string(kOwnerFileName), owner);
    WriteFileBytes(path + "/data.txt", "x");
#ifndef _WIN32
    fs::permissions(path, fs::perms::owner_all);
#endif
    return path;
  }

  histconv::testing::TempDir temp;
  histconv::testing::TempDir sources;
  std::set<int64_t> alive;
};

TEST_F(ViewerScratch, AScratchFolderIsPrivateOwnedAndNamedForTheViewer) {
  alive = {501};
  ViewerRunEnv env(501, &alive, temp.path());
  const std::string scratch = MakeViewerScratch(env, sources.File("h.his"));
  EXPECT_EQ(Name(scratch).rfind("temp_histview_", 0), 0u) << scratch;
  EXPECT_EQ(Name(scratch).size(), std::string("temp_histview_XXXXXX").size());
  EXPECT_EQ(ReadFileBytes(scratch + std::string(kOwnerFileName)), "501\n");
  if (!histconv::testing::UnderWine()) {
    EXPECT_TRUE(env.IsPrivateFolder(scratch));
  }
}

// The next viewer to start sweeps the folder of a viewer that was killed, and nothing else:
// not a running viewer's, not the converter's workspaces, not a folder without an owner
// record, not one that others may read.
TEST_F(ViewerScratch, AKilledViewersFolderGoesAtTheNextStart_NotUnderWine) {
  if (histconv::testing::UnderWine()) GTEST_SKIP() << "Wine keeps no access lists";
  alive = {1001, 1002, 1003};
  ViewerRunEnv killed(1001, &alive, temp.path()), running(1002, &alive, temp.path()),
      converter(1003, &alive, temp.path());
  const std::string dead = MakeViewerScratch(killed, sources.File("a.his"));
  WriteFileBytes(dead + "export1.xml", "<export/>");
  const std::string live = MakeViewerScratch(running, sources.File("b.his"));
  const std::string workspace =
      createTempFolderForImport(converter, temp.File("temp_histconv"));
  Foreign("temp_histview_nobody", "");   // no owner record: it may be being made
  Foreign("temp_histview_x", "1001\n");  // not a name this viewer makes
  Foreign("other_histview_abcdef", "1001\n");
#ifndef _WIN32
  const std::string shared = Foreign("temp_histview_shared", "1001\n");
  fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
#endif
  alive = {1002};   // the first viewer and the converter were killed
  const std::set<std::string> before = Folders();

  ViewerRunEnv next(1004, &alive, temp.path());
  const std::string fresh = MakeViewerScratch(next, sources.File("c.his"));
  std::set<std::string> expected = before;
  expected.erase(Name(dead));
  expected.insert(Name(fresh));
  EXPECT_EQ(Folders(), expected);
  EXPECT_TRUE(fs::exists(live + std::string(kOwnerFileName)));
  EXPECT_TRUE(fs::exists(workspace)) << "the converter's workspaces are the converter's to sweep";
}

// Through the viewer's source: a history database gets a scratch folder of its own, swept
// at a later start once its viewer is gone; an archive's viewer sweeps them as well.
TEST_F(ViewerScratch, ViewersOfEitherSourceSweepKilledViewersFolders_NotUnderWine) {
  if (histconv::testing::UnderWine()) GTEST_SKIP() << "Wine keeps no access lists";
  const std::string his = sources.File("h.his");
  testing::MakeTinyHistory(his);
  histgen::Options o;
  o.records = 200;
  o.params = 8;
  const histgen::Output archive = histgen::Generate(o, sources.path(), "A");
  alive = {2001, 2002};
  ViewerRunEnv first(2001, &alive, temp.path());
  ViewerRunEnv second(2002, &alive, temp.path());
  std::string kept;
  {
    Source s(first, his);
    kept = s.ScratchDir();
    EXPECT_EQ(Name(kept).rfind("temp_histview_", 0), 0u) << kept;
    EXPECT_TRUE(fs::exists(kept + std::string(kOwnerFileName)));
  }
  EXPECT_FALSE(fs::exists(kept)) << "an ended viewer takes its folder along";
  struct Case { const char* what; std::string source; };
  for (const Case& c : {Case{"database", his}, Case{"archive", archive.htr}}) {
    SCOPED_TRACE(c.what);
    // A viewer killed while it served: its folder stays behind.
    std::string left;
    {
      alive.insert(2001);
      Source killed(first, his);
      left = killed.ScratchDir();
      fs::copy(left, temp.File("copy"), fs::copy_options::recursive);
    }
    fs::rename(temp.File("copy"), left);
#ifndef _WIN32
    fs::permissions(left, fs::perms::owner_all);
#endif
    alive.erase(2001);
    Source next(second, c.source);
    EXPECT_FALSE(fs::exists(left)) << "a killed viewer's folder stays";
  }
}

}  // namespace
}  // namespace histconv::view
