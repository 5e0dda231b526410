#ifdef _WIN32

#include "platform/windows_env.h"

#include <gtest/gtest.h>
#include "support/windows_headers.h"

#include <cstdint>

#include "support/file_bytes.h"
#include "support/test_env.h"

namespace histconv {
namespace {

using testing::TempDir;
using testing::WriteFileBytes;

std::wstring Wide(const std::string& utf8) {
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
  out.resize(static_cast<size_t>(n - 1));
  return out;
}

// Process ids are 32-bit unsigned: no number outside that range, and no id cut to it,
// names a process.
TEST(WindowsEnvTest, ProcessAliveOnlyForIdsOfProcesses) {
  WindowsEnv env;
  const int64_t self = env.ProcessId();
  EXPECT_TRUE(env.ProcessAlive(self));
  for (int64_t id : {int64_t{0}, int64_t{-1}, (int64_t{1} << 32) + self}) {
    EXPECT_FALSE(env.ProcessAlive(id)) << id;
  }
}

// A file held open without delete sharing is busy (worth retrying); a read-only one is
// refused; a folder tree holding a busy file gives up and keeps it.
TEST(WindowsEnvTest, BusyFilesAreToldApartFromRefusedOnes) {
  TempDir dir;
  WindowsEnv env;
  const std::string folder = dir.File("ws");
  env.MakeDirs(folder);
  const std::string busy = folder + "\\busy.his";
  const std::string locked = dir.File("Файл.his");
  WriteFileBytes(busy, "b");
  WriteFileBytes(locked, "l");
  HANDLE held = ::CreateFileW(Wide(busy).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(env.RemoveFile(busy), RemoveResult::kBusy);
  EXPECT_FALSE(env.RemoveTree(folder));
  EXPECT_TRUE(env.FileExists(busy));
  ::CloseHandle(held);
  EXPECT_TRUE(env.RemoveTree(folder));
  EXPECT_FALSE(env.DirExists(folder));

  ASSERT_TRUE(::SetFileAttributesW(Wide(locked).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(env.RemoveFile(locked), RemoveResult::kDenied);
  EXPECT_TRUE(env.FileExists(locked));
  ::SetFileAttributesW(Wide(locked).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(env.RemoveFile(locked), RemoveResult::kRemoved);
  EXPECT_EQ(env.RemoveFile(locked), RemoveResult::kMissing);
  EXPECT_EQ(env.RemoveFile(dir.path()), RemoveResult::kDenied);   // a folder
}

// Workspaces are private by their owner and access list; permission bits mean nothing here.
TEST(WindowsEnvTest, UniqueFoldersArePrivate_NotUnderWine) {
  if (testing::UnderWine()) GTEST_SKIP() << "Wine keeps no access lists";
  TempDir dir;
  WindowsEnv env;
  const std::string made = env.MakeUniqueDir(dir.path(), "temp_histconv_");
  ASSERT_EQ(made.back(), '\\');
  EXPECT_TRUE(env.IsPrivateFolder(made.substr(0, made.size() - 1)));
}

// Unique folders are listed by their names; a missing path and a file are never private.
TEST(WindowsEnvTest, UniqueFoldersAreListed) {
  TempDir dir;
  WindowsEnv env;
  const std::string made = env.MakeUniqueDir(dir.path(), "temp_histconv_");
  ASSERT_EQ(made.back(), '\\');
  const std::string folder = made.substr(0, made.size() - 1);
  EXPECT_EQ(env.ListFolders(dir.path()), std::vector<std::string>{folder.substr(dir.path().size() + 1)});
  EXPECT_FALSE(env.IsPrivateFolder(dir.File("missing")));
  WriteFileBytes(dir.File("file"), "x");
  EXPECT_FALSE(env.IsPrivateFolder(dir.File("file")));
}

TEST(WindowsEnvTest, TemporaryFolderEndsWithASeparator) {
  WindowsEnv env;
  const std::optional<std::string> temp = env.TempDir();
  ASSERT_TRUE(temp);
  EXPECT_EQ(temp->back(), '\\');
  EXPECT_TRUE(env.DirExists(*temp));
  const std::optional<uint64_t> free = env.FreeSpace(*temp);
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  EXPECT_EQ(env.FreeSpace(*temp + "no\\such\\folder\\anywhere"), std::nullopt);
}

}  // namespace
}  // namespace histconv

#endif  // _WIN32
