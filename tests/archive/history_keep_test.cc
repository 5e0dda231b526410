#include "archive/history_keep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/archive_fixtures.h"
#include "support/test_env.h"

namespace histconv {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::TestEnv;
using testing::WriteFileBytes;

// The new file is made, but writes to it fail (it is handed out open for reading only), as
// on a full disk.
class UnwritableCopyEnv : public TestEnv {
 public:
  StdioFile CreateNewFile(const std::string& path) override {
    TestEnv::CreateNewFile(path);
    return TestEnv::OpenFileForRead(path);
  }
};

class HistoryKeepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = dir.File("workspace.his");
    source = dir.File("Куст 12.htr");
    kept = dir.File("Куст 12.his");
    WriteFileBytes(db, std::string(200000, 'h'));
  }
  TempDir dir;
  std::string db, source, kept;
};

TEST_F(HistoryKeepTest, TheDatabaseIsCopiedBesideTheSource) {
  TestEnv env;
  EXPECT_TRUE(KeepHistoryDatabase(env, db, source));
  EXPECT_EQ(ReadFileBytes(kept), ReadFileBytes(db));
  EXPECT_TRUE(env.error_lines.empty());
}

// Nothing of the user's is replaced, and a copy that cannot be written whole leaves nothing.
TEST_F(HistoryKeepTest, NothingIsKeptThatCannotBeKeptWhole) {
  const std::string notKept = "Файл базы данных не сохранен: ";
  {
    TestEnv env;
    EXPECT_FALSE(KeepHistoryDatabase(env, dir.File("none.his"), source));
    const std::string line = notKept + "не удается прочитать файл " + dir.File("none.his") +
                             ": файл или папка не найдены";
    EXPECT_EQ(env.error_lines, std::vector<std::string>{line});
    EXPECT_FALSE(env.FileExists(kept));
  }
  {
    UnwritableCopyEnv env;
    EXPECT_FALSE(KeepHistoryDatabase(env, db, source));
    // Why, and what to do.
    ASSERT_EQ(env.error_lines.size(), 2u);
    EXPECT_EQ(env.error_lines[0].rfind(notKept + "не удается записать файл " + kept + ": ", 0), 0u)
        << env.error_lines[0];
    EXPECT_EQ(env.error_lines[1].rfind("Что делать: ", 0), 0u) << env.error_lines[1];
    EXPECT_NE(env.error_lines[1].find("--save_his"), std::string::npos) << env.error_lines[1];
    EXPECT_FALSE(env.FileExists(kept));
  }
  {
    TestEnv env;
    WriteFileBytes(kept, "the user's");
    EXPECT_FALSE(KeepHistoryDatabase(env, db, source));
    ASSERT_EQ(env.error_lines.size(), 2u);
    EXPECT_EQ(env.error_lines[0], notKept + "файл уже существует " + kept);
    EXPECT_EQ(env.error_lines[1], "Что делать: чтобы сохранить базу заново, переименуйте или "
                                  "уберите " + kept + " и запустите снова с --save_his");
    EXPECT_EQ(ReadFileBytes(kept), "the user's");
  }
}

// The file to build in is new, beside the kept name, of a name no other run takes; it goes
// with the keeping unless it was moved, and an interrupt takes it (with SQLite's journal)
// at any time before.
TEST_F(HistoryKeepTest, TheFileBuiltInGoesUnlessKept) {
  TestEnv env;
  const auto besideTheKeptName = [&](const std::string& path) {
    return path.rfind(kept + ".", 0) == 0 && path.size() > kept.size() + 1;
  };
  {
    HistoryKeep first(env, source), second(env, source);
    ASSERT_TRUE(besideTheKeptName(first.Building())) << first.Building();
    ASSERT_TRUE(besideTheKeptName(second.Building())) << second.Building();
    EXPECT_NE(first.Building(), second.Building());
    EXPECT_TRUE(env.FileExists(first.Building()));
    EXPECT_FALSE(env.FileExists(kept));
  }
  {
    HistoryKeep keep(env, source);
    const std::string building = keep.Building();
    WriteFileBytes(building + "-journal", "journal");
    HistoryKeep::RemoveBuilding(env);
    EXPECT_FALSE(env.FileExists(building));
    EXPECT_FALSE(env.FileExists(building + "-journal"));
  }
  {
    HistoryKeep keep(env, source);
    WriteFileBytes(keep.Building(), "built");
    EXPECT_TRUE(keep.Keep(keep.Building()));
    EXPECT_EQ(keep.Database(), kept);
    HistoryKeep::RemoveBuilding(env);   // too late: the kept file stays
  }
  EXPECT_EQ(ReadFileBytes(kept), "built");
  EXPECT_TRUE(env.error_lines.empty());
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"workspace.his", "Куст 12.his"}));
}

}  // namespace
}  // namespace histconv
