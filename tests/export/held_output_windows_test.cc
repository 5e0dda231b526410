// An earlier export that another program holds open while the export is run again: replaced
// under a reader that shares its deletion; kept whole, with the reason, under one that does
// not.
#include <gtest/gtest.h>

#include "support/windows_headers.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/wide_text_windows.h"
#include "support/export_test.h"
#include "support/file_bytes.h"
#include "support/history_builder.h"

namespace histconv::testing {
namespace {

HANDLE Reader(const std::string& path, DWORD sharing) {
  return ::CreateFileW(win::WidePath(path).c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(ExportTest, AnEarlierExportReadWithoutDeleteSharingStaysWhole) {
  MakeStandardHistory(db_).Close();
  const std::string out = dir_.File("out.xml");
  WriteFileBytes(out, "the earlier export");
  HANDLE reader = Reader(out, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  try {
    Export(out);
    ADD_FAILURE() << "exported over a held file";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "не удается заменить " + out +
                  ": файл открыт другой программой, которая не дает его заменить");
  }
  ::CloseHandle(reader);
  EXPECT_EQ(ReadFileBytes(out), "the earlier export");
  std::vector<std::string> files = Files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.his", "out.xml"}));
}

TEST_F(ExportTest, AnEarlierExportReadWithDeleteSharingIsReplaced_NotUnderWine) {
  if (UnderWine()) GTEST_SKIP() << "Wine replaces no open file";
  MakeStandardHistory(db_).Close();
  const std::string out = dir_.File("out.xml");
  WriteFileBytes(out, "the earlier export");
  HANDLE reader = Reader(out, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  auto maker = Export(out);
  ::CloseHandle(reader);
  EXPECT_EQ(maker->G_errorCode, 0);
  EXPECT_EQ(Values(ReadFileBytes(out), "date").size(), 3u);
  std::vector<std::string> files = Files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"a.his", "out.xml"}));
}

}  // namespace
}  // namespace histconv::testing
