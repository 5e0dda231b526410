// The default name of the export XML: the last date of the history in it never cuts,
// spoils or moves the name, on Linux or on Windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/export_file_name.h"

namespace histconv::testing {
namespace {

const std::vector<int32_t> kSnapshot = {345, 0, 12, 7};

TEST(DefaultExportNameTest, CharactersNoFileNameHoldsBecomeUnderscores) {
  using namespace std::string_literals;
  struct Case {
    std::string date;
    std::string name;
  };
  const Case cases[] = {
      // Blanks and colons as always.
      {"2016.10.25 12:34:56", "2016.10.25_12-34-56_ЗАРЕЛ_7-12-345.xml"},
      {"", "_ЗАРЕЛ_7-12-345.xml"},
      // Found by fuzzing: NUL bytes used to cut the name before "_ЗАРЕЛ_".
      {"2016.10.4\0\0\0 :02:00"s, "2016.10.4____-02-00_ЗАРЕЛ_7-12-345.xml"},
      {"\0"s, "__ЗАРЕЛ_7-12-345.xml"},
      {"a\x01z", "a_z_ЗАРЕЛ_7-12-345.xml"},
      {"a\tz", "a_z_ЗАРЕЛ_7-12-345.xml"},
      {"a\nz", "a_z_ЗАРЕЛ_7-12-345.xml"},
      {"a\rz", "a_z_ЗАРЕЛ_7-12-345.xml"},
      {"a\x1Fz", "a_z_ЗАРЕЛ_7-12-345.xml"},
      {"a\x7Fz", "a_z_ЗАРЕЛ_7-12-345.xml"},
      {"a<z", "a_z_ЗАРЕЛ_7-12-345.xml"},
      {"a>z", "a_z_ЗАРЕЛ_7-12-345.xml"},
      {"a\"z", "a_z_ЗАРЕЛ_7-12-345.xml"},
      {"a/z", "a_z_ЗАРЕЛ_7-12-345.xml"},
      {"a\\z", "a_z_ЗАРЕЛ_7-12-345.xml"},
      {"a|z", "a_z_ЗАРЕЛ_7-12-345.xml"},
      {"a?z", "a_z_ЗАРЕЛ_7-12-345.xml"},
      {"a*z", "a_z_ЗАРЕЛ_7-12-345.xml"},
      {"../..", ".._.._ЗАРЕЛ_7-12-345.xml"},
      // What a name may hold stays: letters of any alphabet, dots, dashes, brackets.
      {"25 окт 2016 (пн) #1~2", "25_окт_2016_(пн)_#1~2_ЗАРЕЛ_7-12-345.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.date));
    EXPECT_EQ(DefaultExportName(c.date, kSnapshot), c.name);
  }
}

// A last date that begins with a device name makes a name that Windows takes for the
// device: there it gets a leading "_"; on Linux it is an ordinary file and stays as it is.
TEST(DefaultExportNameTest, DeviceNamesStayPlainFilesOnWindows) {
  struct Case {
    std::string date;
    std::string posix;
    std::string windows;
  };
  const Case cases[] = {
      {"NUL.", "NUL._ЗАРЕЛ_7-12-345.xml", "_NUL._ЗАРЕЛ_7-12-345.xml"},
      {"nul.", "nul._ЗАРЕЛ_7-12-345.xml", "_nul._ЗАРЕЛ_7-12-345.xml"},
      {"CON.", "CON._ЗАРЕЛ_7-12-345.xml", "_CON._ЗАРЕЛ_7-12-345.xml"},
      {"PRN.", "PRN._ЗАРЕЛ_7-12-345.xml", "_PRN._ЗАРЕЛ_7-12-345.xml"},
      {"AUX.", "AUX._ЗАРЕЛ_7-12-345.xml", "_AUX._ЗАРЕЛ_7-12-345.xml"},
      {"COM1.", "COM1._ЗАРЕЛ_7-12-345.xml", "_COM1._ЗАРЕЛ_7-12-345.xml"},
      {"LPT1.", "LPT1._ЗАРЕЛ_7-12-345.xml", "_LPT1._ЗАРЕЛ_7-12-345.xml"},
      {"Com0.10.25", "Com0.10.25_ЗАРЕЛ_7-12-345.xml", "_Com0.10.25_ЗАРЕЛ_7-12-345.xml"},
      {"CONOUT$.", "CONOUT$._ЗАРЕЛ_7-12-345.xml", "_CONOUT$._ЗАРЕЛ_7-12-345.xml"},
      {"NUL..", "NUL.._ЗАРЕЛ_7-12-345.xml", "_NUL.._ЗАРЕЛ_7-12-345.xml"},
      // A colon becomes "-", a blank "_": no device then.
      {"NUL:", "NUL-_ЗАРЕЛ_7-12-345.xml", "NUL-_ЗАРЕЛ_7-12-345.xml"},
      {"NUL .", "NUL_._ЗАРЕЛ_7-12-345.xml", "NUL_._ЗАРЕЛ_7-12-345.xml"},
      {"NUL", "NUL_ЗАРЕЛ_7-12-345.xml", "NUL_ЗАРЕЛ_7-12-345.xml"},
      {"NULL.", "NULL._ЗАРЕЛ_7-12-345.xml", "NULL._ЗАРЕЛ_7-12-345.xml"},
      {"2016.10.25 12:34:56", "2016.10.25_12-34-56_ЗАРЕЛ_7-12-345.xml",
       "2016.10.25_12-34-56_ЗАРЕЛ_7-12-345.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
#ifdef _WIN32
    EXPECT_EQ(DefaultExportName(c.date, kSnapshot), c.windows);
#else
    EXPECT_EQ(DefaultExportName(c.date, kSnapshot), c.posix);
#endif
  }
}

}  // namespace
}  // namespace histconv::testing
