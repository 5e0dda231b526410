// What only WindowsEnv promises: sharing and read-only refusals, and the "\\?\" form of long
// paths. The promises of every platform are in env_test.cc.
#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/windows_headers.h"

#include <cstdint>

#include "platform/env.h"
#include "support/archive_fixtures.h"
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

// A file held open without delete sharing is busy (worth retrying); a read-only one is
// refused; a folder tree holding a busy file gives up and keeps it.
TEST(EnvWindowsTest, BusyFilesAreToldApartFromRefusedOnes) {
  TempDir dir;
  Env& env = Env::Default();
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
}

// Paths from 248 characters on reach SQLite in the full "\\?\" form, with "\" separators.
TEST(EnvWindowsTest, LongPathsTakeTheExtendedForm) {
  TempDir dir;
  Env& env = Env::Default();
  const std::string deep = dir.File(std::string(130, 'd') + "/" + std::string(130, 'e'));
  const std::string form = env.LongPathForm(deep);
  EXPECT_EQ(form.rfind("\\\\?\\", 0), 0u) << form;
  EXPECT_EQ(form.find('/'), std::string::npos) << form;
  EXPECT_EQ(form.substr(form.size() - 130), std::string(130, 'e'));
}

}  // namespace
}  // namespace histconv
