#include "text/path_style.h"

#include <gtest/gtest.h>

namespace histconv {
namespace {

TEST(PathStyleTest, CharactersThatPathsCannotHold) {
  struct Case {
    const char* path;
    bool posix;     // forbidden on POSIX
    bool windows;   // forbidden on Windows
  };
  const Case cases[] = {
      {"C:\\data\\2016.10.25_12-34-56_ЗАРЕЛ_7-12-345.xml", false, false},
      {"/tmp/a b/c.his", false, false},
      {"a\"b.his", true, true},
      {"a<b", true, true},
      {"a>b", true, true},
      {"a|b", true, true},
      {"a\tb", true, true},
      {"a*b.his", false, true},
      {"a?b.his", false, true},
      {"C:a.his", false, false},        // drive-relative
      {"data:stream.his", false, true},
      {"C:\\x:y", false, true},
      {"\\\\?\\C:\\long\\path.his", false, false},
      {"\\\\.\\C:\\x", false, false},
      {"\\\\server\\share\\x.his", false, false},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    EXPECT_EQ(HasForbiddenPathCharacter(c.path), c.windows) << c.path;
#else
    EXPECT_EQ(HasForbiddenPathCharacter(c.path), c.posix) << c.path;
#endif
  }
}

// Names that Windows takes for devices: what reaches them is lost (NUL) or goes to a port.
// Elsewhere they are ordinary files.
TEST(PathStyleTest, DeviceNames) {
  struct Case {
    const char* name;
    bool windows;   // a device on Windows
  };
  const Case cases[] = {
      {"NUL", true},
      {"nul", true},
      {"NUL.", true},
      {"NUL.xml", true},
      {"Nul.tar.gz", true},
      {"NUL..", true},
      {"NUL .xml", true},
      {"NUL  ", true},
      {"NUL:", true},
      {"NUL._ЗАРЕЛ_7-12-345.xml", true},
      {"CON.", true},
      {"PRN.txt", true},
      {"aux", true},
      {"CONIN$", true},
      {"conout$.log", true},
      {"COM0.a", true},
      {"COM1.", true},
      {"com9", true},
      {"LPT1.", true},
      {"lpt0.x", true},
      {"COM\xC2\xB9.x", true},    // COM with a superscript one
      {"LPT\xC2\xB3", true},
      // Names that only begin like one.
      {"NULL.xml", false},
      {"NUL_.xml", false},
      {"_NUL.xml", false},
      {" NUL.xml", false},
      {"CON_ЗАРЕЛ_7-12-345.xml", false},
      {"COM.x", false},
      {"COM10.x", false},
      {"COMA.x", false},
      {"LPT\xC2\xB4.x", false},   // an acute accent, no superscript
      {"CONIN.x", false},
      {"2016.10.25_12-34-56_ЗАРЕЛ_7-12-345.xml", false},
      {"", false},
      {".xml", false},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    EXPECT_EQ(IsDeviceName(c.name), c.windows) << c.name;
#else
    EXPECT_FALSE(IsDeviceName(c.name)) << c.name;
#endif
  }
}

}  // namespace
}  // namespace histconv
