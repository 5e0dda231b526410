/*
 * Checks which files count as leftovers of a path and how they are removed. LeftoverNames builds
 * the names from the path's stem, DeleteTempFiles clears them from a folder but spares some by
 * kind and by the global G_saveHisFlag, and DeleteHisFile retries on the .his database. TestEnv
 * plays the busy or refused file and records the pauses.
 */
#include "archive/history_keep.h"
#include "archive/leftovers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/archive_fixtures.h"
#include "common/error.h"
#include "support/file_bytes.h"
#include "support/test_env.h"

namespace histconv {
namespace {

namespace fs = std::filesystem;
using testing::WriteFileBytes;

TEST(Leftovers, NamesBesideAPath) {
  EXPECT_EQ(LeftoverNames("/w/dump.xml"),
            (std::vector<std::string>{"/w/dump.parhist", "/w/dump.sethist", "/w/dump.erhist",
                                      "/w/dump.xml", "/w/dump.csv", std::string("/w") + kPathSeparator + "dump"}));
  // A bare name stays in the current folder, never the root.
  EXPECT_EQ(LeftoverNames("a.his").back(), "a");
  EXPECT_EQ(LeftoverNames("/a.his").back(), "/a");
  // The only dot is in the folder name, so the whole path is kept as the stem.
  EXPECT_EQ(LeftoverNames("/w.d/noext")[0], "/w.d/noext.parhist");
}

class DeleteTempFilesTest : public ::testing::Test {
 protected:
  // Also called in mid-test to bring deleted files back. It clears the flag too, so a test must
  // set G_saveHisFlag after it.
  void SetUp() override {
    G_saveHisFlag = 0;
    for (const char* name : {"a.parhist", "a.sethist", "a.erhist", "a.xml", "a.csv", "a", "a.his", "a.htr", "b.xml"}) {
      WriteFileBytes(dir.File(name), "x");
    }
  }
  void TearDown() override { G_saveHisFlag = 0; }
  std::vector<std::string> Remaining() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  testing::TempDir dir;
  testing::TestEnv env;
};

TEST_F(DeleteTempFilesTest, KindsAndTheSaveHisFlag) {
  DeleteTempFiles(env, dir.File("a.htr"), ".his");
  EXPECT_EQ(Remaining(), (std::vector<std::string>{"a.his", "a.htr", "b.xml"}));
  EXPECT_TRUE(env.sleeps.empty());

  SetUp();
  G_saveHisFlag = 1;
  DeleteTempFiles(env, dir.File("a.htr"), ".htr");
  EXPECT_EQ(Remaining(), (std::vector<std::string>{"a.his", "a.htr", "b.xml"}));

  SetUp();
  // With the flag clear, kind .htr takes a.his as well; the flag or kind .his would spare it.
  DeleteTempFiles(env, dir.File("a.htr"), ".htr");
  EXPECT_EQ(Remaining(), (std::vector<std::string>{"a.htr", "b.xml"}));
}

TEST_F(DeleteTempFilesTest, FoldersStayAndRefusalsThrow) {
  fs::remove(dir.File("a"));
  fs::create_directory(dir.File("a"));
  DeleteTempFiles(env, dir.File("a.htr"), ".his");
  EXPECT_TRUE(fs::is_directory(dir.File("a")));

  // A folder named a would keep SetUp from writing the file of that name.
  fs::remove_all(dir.File("a"));
  SetUp();
  env.denied.insert(dir.File("a.xml"));
  EXPECT_THROW(DeleteTempFiles(env, dir.File("a.htr"), ".his"), Error);
  // Without this the second throw could still come from a.xml and say nothing about the busy
  // a.csv.
  env.denied.clear();
  env.busy.insert(dir.File("a.csv"));
  EXPECT_THROW(DeleteTempFiles(env, dir.File("a.htr"), ".his"), Error);
}

TEST(DeleteHisFile, AttemptsAndPauses) {
  testing::TempDir dir;
  const std::string db = dir.File("x.his");
  {
    testing::TestEnv env;   // nothing to remove: done after the first pause
    EXPECT_EQ(DeleteHisFile(env, dir.File("x.xml")), 0);
    EXPECT_EQ(env.sleeps, (std::vector<int>{100}));
  }
  {
    testing::TestEnv env;   // held twice, free at the third attempt
    WriteFileBytes(db, "db");
    env.busy.insert(db);
    env.release_after[db] = 3;
    EXPECT_EQ(DeleteHisFile(env, dir.File("x.xml")), 0);
    // A pause precedes each attempt and grows by 100 ms, so success at the third costs 600 ms in
    // all.
    EXPECT_EQ(env.sleeps, (std::vector<int>{100, 200, 300}));
    EXPECT_FALSE(fs::exists(db));
  }
  {
    testing::TestEnv env;   // held for good
    WriteFileBytes(db, "db");
    env.busy.insert(db);
    try {
      DeleteHisFile(env, dir.File("x"));
      FAIL() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to close file" + db);
    }
    EXPECT_EQ(env.sleeps, (std::vector<int>{100, 200, 300}));
    EXPECT_TRUE(fs::exists(db));
  }
  {
    testing::TestEnv env;   // refused: no further attempt
    // x.his is still there from the case before. A refusal, unlike a busy file, ends the work
    // after one attempt.
    env.denied.insert(db);
    EXPECT_THROW(DeleteHisFile(env, db), Error);
    EXPECT_EQ(env.sleeps, (std::vector<int>{100}));
  }
}

}  // namespace
}  // namespace histconv
