/*
 * Takes one file through its whole life, from exclusive creation through replacement by a move and
 * truncation to removal, once in each of three folders. The steps build on the state that the one
 * before left, so their order matters. Put fills and closes the handles that the calls under test
 * return.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/error.h"
#include "platform/native_env.h"
#include "support/file_bytes.h"
#include "support/test_env.h"

namespace histconv {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

void Put(StdioFile file, const std::string& text) {
  ASSERT_TRUE(file);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), file.get()), text.size());
  ASSERT_EQ(std::fclose(file.release()), 0);
}

// The creation and replacement rules hold in plain, Cyrillic and over-long folders alike
// (Windows' classic limit is 260 characters).
TEST(FilesTest, CreateNewNeverReplacesAndMovesReplace) {
  TempDir dir;
  NativeEnv env;
  // 100 + 1 + 100 + 1 + 80 = 282 characters below the temporary folder, so the whole path passes
  // the limit while each single name stays under 255.
  const std::string longFolder =
      dir.File(std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(80, 'c'));
  for (const std::string& folder : {dir.path(), dir.File("Папка ЁЖ"), longFolder}) {
    SCOPED_TRACE(folder.size());
    env.MakeDirs(folder);
    ASSERT_TRUE(env.DirExists(folder));
    const std::string a = folder + "/файл.his";
    const std::string b = folder + "/b.tmp";
    Put(CreateNewFile(a), "first");
    // Cleared first, so that an EEXIST left by an earlier call cannot satisfy the check.
    errno = 0;
    EXPECT_FALSE(CreateNewFile(a));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFileBytes(a), "first");
    EXPECT_EQ(FileLength(a), 5u);

    Put(CreateOrTruncateFile(b), "second, longer");
    EXPECT_TRUE(IsSameFile(a, a));
    EXPECT_FALSE(IsSameFile(a, b));
    EXPECT_EQ(LinkTarget(a), a);
    MoveFileReplacing(b, a);   // over an existing file
    EXPECT_EQ(ReadFileBytes(a), "second, longer");
    EXPECT_FALSE(env.FileExists(b));
    EXPECT_THROW(MoveFileReplacing(b, a), Error);

    // The file held 14 bytes until now: opened without truncation it would keep 13 of them behind
    // the "x".
    Put(CreateOrTruncateFile(a), "x");
    EXPECT_EQ(ReadFileBytes(a), "x");
    EXPECT_EQ(env.ListFiles(folder), std::vector<std::string>{"файл.his"});
    EXPECT_EQ(env.RemoveFile(a), RemoveResult::kRemoved);
    EXPECT_EQ(env.RemoveFile(a), RemoveResult::kMissing);
    EXPECT_FALSE(OpenFileForRead(a));
    EXPECT_THROW(FileLength(a), Error);
  }
  EXPECT_TRUE(env.RemoveTree(dir.File(std::string(100, 'a'))));
  EXPECT_FALSE(env.DirExists(longFolder));
}

}  // namespace
}  // namespace histconv
