// What only SystemEnv on Windows promises: sharing and read-only refusals, and the "\\?\" form of long
// paths. The promises of every platform are in env_test.cc.
#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/windows_headers.h"

#include <cstdint>

#include "common/error.h"
#include "platform/env.h"
#include "support/archive_fixtures.h"
#include "support/test_env.h"

namespace histconv {
namespace {

using testing::FileFailureOf;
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
  const std::optional<FileError> fileBusy = FileFailureOf([&] { env.RemoveFile(busy); });
  ASSERT_TRUE(fileBusy);
  EXPECT_TRUE(fileBusy->Busy()) << fileBusy->what();
  const std::optional<FileError> treeBusy = FileFailureOf([&] { env.RemoveTree(folder); });
  ASSERT_TRUE(treeBusy);
  EXPECT_TRUE(treeBusy->Busy()) << treeBusy->what();
  EXPECT_TRUE(env.FileExists(busy));
  ::CloseHandle(held);
  env.RemoveTree(folder);
  EXPECT_FALSE(env.DirExists(folder));

  ASSERT_TRUE(::SetFileAttributesW(Wide(locked).c_str(), FILE_ATTRIBUTE_READONLY));
  const std::optional<FileError> denied = FileFailureOf([&] { env.RemoveFile(locked); });
  ASSERT_TRUE(denied);
  EXPECT_FALSE(denied->Busy()) << denied->what();
  EXPECT_TRUE(env.FileExists(locked));
  ::SetFileAttributesW(Wide(locked).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(env.RemoveFile(locked));
}

// An old file at the target, a new one beside it to be moved over it, and another program
// reading the old one with the given sharing.
class HeldTargetTest : public ::testing::Test {
 protected:
  void Hold(DWORD sharing) {
    WriteFileBytes(target, "old");
    WriteFileBytes(temp, "new");
    reader = ::CreateFileW(Wide(target).c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  }
  void TearDown() override { Release(); }
  void Release() {
    if (reader != INVALID_HANDLE_VALUE) ::CloseHandle(reader);
    reader = INVALID_HANDLE_VALUE;
  }
  // What the reader reads from the start of the file it holds.
  std::string ReadThrough() {
    ::SetFilePointer(reader, 0, nullptr, FILE_BEGIN);
    char buffer[64];
    DWORD n = 0;
    if (!::ReadFile(reader, buffer, sizeof buffer, &n, nullptr)) return "<read failed>";
    return std::string(buffer, n);
  }

  TempDir dir;
  Env& env = Env::Default();
  const std::string target = dir.File("выгрузка.xml");
  const std::string temp = dir.File("new.tmp");
  HANDLE reader = INVALID_HANDLE_VALUE;
};

// A file that another program reads is replaced when that program shares its deletion: the
// reader goes on reading the old bytes, the name gives the new ones. (Wine replaces no file
// that is open at all.)
TEST_F(HeldTargetTest, AFileReadWithDeleteSharingIsReplaced_NotUnderWine) {
  if (testing::UnderWine()) GTEST_SKIP() << "Wine replaces no open file";
  Hold(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  env.MoveFileReplacing(temp, target);
  EXPECT_EQ(testing::ReadFileBytes(target), "new");
  EXPECT_FALSE(env.FileExists(temp));
  EXPECT_EQ(ReadThrough(), "old");
}

// Held without delete sharing (as the C runtime's fopen and most editors hold a file), the
// file cannot be replaced: the move fails after a short wait, says why, and leaves both
// files as they were.
TEST_F(HeldTargetTest, AFileReadWithoutDeleteSharingIsNotReplaced) {
  Hold(FILE_SHARE_READ | FILE_SHARE_WRITE);
  try {
    env.MoveFileReplacing(temp, target);
    ADD_FAILURE() << "replaced";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "не удается заменить " + target +
                  ": файл открыт другой программой, которая не дает его заменить");
  }
  EXPECT_EQ(ReadThrough(), "old");
  Release();
  EXPECT_EQ(testing::ReadFileBytes(target), "old");
  EXPECT_EQ(testing::ReadFileBytes(temp), "new");
  // Once the reader is gone the file is replaced.
  env.MoveFileReplacing(temp, target);
  EXPECT_EQ(testing::ReadFileBytes(target), "new");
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
