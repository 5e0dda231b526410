#include "archive/history_keep.h"

#include <gtest/gtest.h>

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
    if (!TestEnv::CreateNewFile(path)) return nullptr;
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
    const std::string line = notKept + "не удается прочитать файл " + dir.File("none.his");
    EXPECT_EQ(env.error_lines, std::vector<std::string>{line});
    EXPECT_FALSE(env.FileExists(kept));
  }
  {
    UnwritableCopyEnv env;
    EXPECT_FALSE(KeepHistoryDatabase(env, db, source));
    const std::string line = notKept + "не удается записать файл " + kept;
    EXPECT_EQ(env.error_lines, std::vector<std::string>{line});
    EXPECT_FALSE(env.FileExists(kept));
  }
  {
    TestEnv env;
    WriteFileBytes(kept, "the user's");
    EXPECT_FALSE(KeepHistoryDatabase(env, db, source));
    EXPECT_EQ(env.error_lines, std::vector<std::string>{notKept + "файл уже существует " + kept});
    EXPECT_EQ(ReadFileBytes(kept), "the user's");
  }
}

}  // namespace
}  // namespace histconv
